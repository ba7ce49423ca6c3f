// The map module: the embedded browser (Qt WebEngine) behind map::detail::BrowserPage.
#include "platform/map/browserpage.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Wraps one QWebEngineView, made as a child of the widget passed to the entry point.
class WebEnginePage final : public map::detail::BrowserPage
{
public:
    WebEnginePage(QWidget *parent, const map::detail::BrowserEvents &events)
        : m_view(new QWebEngineView(parent))
    {
        QWebEngineSettings *settings = m_view->settings();
        // The page is set from HTML with a local file base URL, and these settings let it load the
        // local Leaflet files and remote map tiles.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        // The view is the connection context, so the events stop when the view is deleted.
        if (events.loadFinished)
            QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, events.loadFinished);
        if (events.titleChanged)
            QObject::connect(m_view, &QWebEngineView::titleChanged, m_view, events.titleChanged);
    }

    // If Qt has already deleted the view along with its parent, the QPointer is null and this
    // delete does nothing.
    ~WebEnginePage() override { delete m_view.data(); }

    QWidget *widget() override { return m_view; }

    void setHtml(const QString &html, const QUrl &baseUrl) override
    {
        m_view->setHtml(html, baseUrl);
    }

    void runJavaScript(
        const QString &script, const std::function<void(const QVariant &)> &callback) override
    {
        if (callback)
            m_view->page()->runJavaScript(script, callback);
        else
            m_view->page()->runJavaScript(script);
    }

private:
    QPointer<QWebEngineView> m_view;
};

} // namespace

// Exported unmangled with default visibility, so the program finds it by the name in
// kCreateBrowserPageEntry.
extern "C" __attribute__((visibility("default"))) map::detail::BrowserPage *
pixelhorst_map_create_page(
    QWidget *parent, const QString &userAgent, const map::detail::BrowserEvents &events)
{
    // The user agent is applied only on the first call; the text passed on later calls is ignored.
    static bool profileSet = false;
    if (!profileSet) {
        profileSet = true;
        if (!userAgent.isEmpty())
            QWebEngineProfile::defaultProfile()->setHttpUserAgent(userAgent);
    }
    return new WebEnginePage(parent, events);
}
