/*
 * Keeps the installed pointer in one function-local static, null until first set, which the setter
 * swaps and the getter reads.
 */
#include "foundation/HtmlOptionsPages.h"

namespace {
IHtmlOptionsPages *&Installed()
{
    static IHtmlOptionsPages *pages = nullptr;
    return pages;
}
} // namespace

IHtmlOptionsPages *SetHtmlOptionsPages(IHtmlOptionsPages *APages)
{
    IHtmlOptionsPages *previous = Installed();
    Installed() = APages;
    return previous;
}

IHtmlOptionsPages *HtmlOptionsPages()
{
    return Installed();
}
