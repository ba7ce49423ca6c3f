// "Modus Alle Bilder" on 100,000 pictures: from the action until the offscreen main window has
// painted its first screen, the thumbnail list with its rows and the preview of the current
// picture. The floor is isql-fb reading the rows of that screen ("set rowcount N") with the
// mode's select (the session's parameters as literals), as its own statistics report it (its
// start and attach are not part of them); the program is detached while it runs. Every round of
// both sides starts on a cold engine: ours detaches and attaches again before it (untimed), as
// isql-fb starts its own. One warm-up of each side, then five alternating rounds; the medians
// are compared. Target: at most 1.2 times.
#include "programwindows.h"
#include "support/temphome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QPixmap>

#include <algorithm>

namespace {

// Notes when the list and the preview have both painted with content after it was armed.
class FirstScreen : public QObject
{
public:
    FirstScreen(QListView *list, QLabel *preview)
        : m_list(list)
        , m_preview(preview)
    {
        list->viewport()->installEventFilter(this);
        preview->installEventFilter(this);
    }
    void arm(const QElapsedTimer *timer)
    {
        m_timer = timer;
        m_listAt = m_previewAt = -1;
    }
    double at() const
    {
        return m_listAt < 0 || m_previewAt < 0 ? -1 : std::max(m_listAt, m_previewAt);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_timer || event->type() != QEvent::Paint)
            return false;
        const double now = double(m_timer->nsecsElapsed()) / 1e6;
        if (watched == m_list->viewport() && m_listAt < 0 && m_list->model()
            && m_list->model()->rowCount() > 0)
            m_listAt = now;
        if (watched == m_preview && m_previewAt < 0 && !m_preview->pixmap().isNull())
            m_previewAt = now;
        return false;
    }

private:
    QListView *m_list;
    QLabel *m_preview;
    const QElapsedTimer *m_timer = nullptr;
    double m_listAt = -1;
    double m_previewAt = -1;
};

} // namespace

int main(int argc, char *argv[])
{
    picturecatalogue::UseOffscreenPlatform();
    TempHome home;
    QApplication app(argc, argv);
    try {
        const QString file
            = picturecatalogue::FilledCatalogue(picturecatalogue::BrowseAndSearchShape());
        programwindows::Session session(file);
        session.attach();
        F_Main->resize(1280, 900);
        F_Main->show();
        QApplication::processEvents();
        QListView *list = F_Main->ImageEnMView1;
        FirstScreen watch(list, F_Main->IV_Bild);

        int rows = 0;
        const auto ours = [&] {
            session.reattach();
            QApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            watch.arm(&timer);
            F_Main->A_ModeAllPicsExecute();
            while (watch.at() < 0 && timer.elapsed() < 10000)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            const double ms = watch.at();
            watch.arm(nullptr);
            if (ms < 0) {
                std::fprintf(stderr, "list shown %d rows %d, preview shown %d pixmap %d\n",
                    int(list->isVisible()), list->model() ? list->model()->rowCount() : -1,
                    int(F_Main->IV_Bild->isVisible()), int(!F_Main->IV_Bild->pixmap().isNull()));
                throw std::runtime_error("the first screen was not painted");
            }
            // The rows that screen shows.
            const int rowHeight = std::max(1, list->sizeHintForRow(0));
            rows = std::max(1, (list->viewport()->height() + rowHeight - 1) / rowHeight);
            F_Main->A_ModeStandByExecute();
            return ms;
        };
        const QString select = picturecatalogue::LiteralStatement(DM->IBDS_AlleBilder.selectSql());
        const bool met = programwindows::CompareMedian("all pictures, first screen (median of 5)",
            1.2, ours, [&] {
                return session.isqlStatements({ select }, rows);
            });
        std::printf("first screen: %d rows\n", rows);
        return met ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "all_pictures_first_screen: %s\n", e.what());
        return 2;
    }
}
