#pragma once

// What the map and the program's map module (pixelhorst-map, the only part that links the
// embedded browser engine) exchange. The module is loaded when a map is first shown, so that
// starting the program does not load the browser engine. Both sides are built together.
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

namespace map::detail {

// One browser page in a widget of its own.
class BrowserPage
{
public:
    virtual ~BrowserPage() = default; // deletes the widget
    virtual QWidget *widget() = 0;
    virtual void setHtml(const QString &html, const QUrl &baseUrl) = 0;
    // Without a callback the result is dropped.
    virtual void runJavaScript(
        const QString &script, const std::function<void(const QVariant &)> &callback)
        = 0;
};

struct BrowserEvents
{
    std::function<void(bool ok)> loadFinished;
    std::function<void(const QString &title)> titleChanged;
};

// Makes a page whose widget is a child of `parent`; the browser profile gets `userAgent` (when
// not empty) the first time.
using CreateBrowserPage = BrowserPage *(*)(QWidget *parent, const QString &userAgent,
    const BrowserEvents &events);
inline constexpr const char *kCreateBrowserPageEntry = "pixelhorst_map_create_page";

} // namespace map::detail
