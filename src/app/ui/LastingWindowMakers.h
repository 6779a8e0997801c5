#pragma once

#include <functional>

class QWidget;

// The lasting windows that belong to libraries above the main window: the
// program hands their makers over, and the main window makes each in its
// place of the start-up order, owned by the main window.
struct TLastingWindowMakers
{
    std::function<QWidget *(QWidget *AOwner)> AlignmentDataTypeDlg;
};
