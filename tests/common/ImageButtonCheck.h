#pragma once

// Checks a dialog's picture buttons: a picture of the given size with no
// caption of its own, and the hot picture while the mouse is over it.
#include "app/ui/ImageButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>

#include <gtest/gtest.h>

inline void ExpectImageButton(QPushButton *AButton, const QString &AName, QSize ASize)
{
    SCOPED_TRACE(AName.toStdString());
    auto *button = qobject_cast<TImageButton *>(AButton);
    ASSERT_NE(button, nullptr) << "a picture button";
    EXPECT_EQ(button->text(), QString()) << "the picture carries the words";
    EXPECT_EQ(button->accessibleName(), AName);
    EXPECT_EQ(button->size(), ASize);
    const QImage normal = button->grab().toImage();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->IsHot());
    EXPECT_NE(button->grab().toImage(), normal);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->IsHot());
    EXPECT_EQ(button->grab().toImage(), normal);
}
