#pragma once

#include "platform/imaging/imaging.h"
#include "ui_tf_hires.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QString>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QSpinBox;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
namespace db {
class Dataset;
}
namespace video {
class Player;
}

// The full-size viewer: shows the original of the current picture of the shared picture data
// source (a picture, the first page of a PDF document, or a video playing in the window), steps
// through the picture list, runs a slide show, zooms, turns the picture and writes the turn into
// the catalogue, switches to full screen, exports a region and copies the picture.
//
// The first display decodes the file at the size of the window (shrink-on-load); the full
// picture is decoded in the background only when something needs it (a zoom above the fitted
// size, a region export, the clipboard, a new preview).
class TF_HiRes
    : public QDialog
    , public Ui::TF_HiRes
{
    Q_OBJECT

public:
    explicit TF_HiRes(QWidget *parent = nullptr);
    ~TF_HiRes() override;

    // B_ID of the picture last loaded by scrolling; 0 whenever the window is shown.
    int LastPicture = 0;
    // The viewer turned the current picture and wrote B_ROTATION; the next scroll recomputes
    // the preview from the picture as shown.
    bool NewRotation = false;
    // The turn of the displayed picture has been reset after its load.
    bool HiRes_Rotation_done = false;
    bool DiaShowStarted = false;

    // Kept for the whole run: the turn the viewer applied since the load, the angle shown in
    // the status bar (with the EXIF orientation), and whether the user hid the information
    // panel. What a turn writes into B_ROTATION is StoredTurn().
    // Pictures are shown upright by their EXIF orientation ("HiRes Ansicht nach EXIF Infos
    // drehen?"; the session opening and the settings window set it).
    bool EXIFAutoOrientation = true;

    static int ViewerRotation;
    static int ViewerDisplayRotation;
    static bool InfoPanelHiddenByUser;

    // Shows HiDatei for the current row of DS_AlleBilder; returns the file type of what was
    // loaded (imaging::FileType; 0 for a video, a skipped row or a file that failed).
    int LoadHiRes(const QString &HiDatei);
    // The same for a file of the given type that is not the current row (a version).
    int LoadHiRes(const QString &HiDatei, int Dateityp);
    // New preview of the current row of Abfrage (in edit state) from the picture as shown.
    void LoResNeu(db::Dataset &Abfrage);

    // The image-change step: information text and the rotation reset of a new picture.
    void IE_HighImageChange();

    void A_CloseExecute();
    void A_AusschnittExecute();
    void A_HiToClipboardExecute();
    void A_DiaShowExecute();
    void A_FullscreenExecute();
    void A_AnsZoomExecute();
    void A_DrehenLinksExecute();
    void A_DrehenRechtsExecute();
    void A_HiResInfosExecute();
    // The EXIF window reads the current picture's original anew; the IPTC window gets the data
    // of the file shown.
    void A_EXIFExecute();
    void A_IPTCExecute();
    // Decrypts the shown picture through the main window and shows the JPEG written.
    void A_HiDecryptExecute();
    void Timer1Timer();
    void SpinEdit1Change(int Value);
    void CB_ZoomChange(const QString &Text);
    void DataSetFirst1Execute();
    void DataSetPrior1Execute();
    void DataSetNext1Execute();
    void DataSetLast1Execute();

    // Video: stops and disconnects a connected video; the panel's three glyphs.
    void StopVideo();
    bool VideoConnected() const;
    void VideoPlay();
    void VideoPause();
    void VideoRestart();

    // The picture as shown, at full resolution (EXIF orientation and the viewer's turn applied);
    // decoded now when the background decode has not finished yet. Null without a picture.
    QImage FullResolutionPicture();
    bool IsFullScreen() const { return m_fullScreen; }
    // The file last loaded and its type (for the EXIF and IPTC windows).
    QString LoadedFileName() const { return m_fileName; }
    int LoadedFileType() const { return m_fileType; }
    // The last LoadHiRes could not show its file (it said so).
    bool LastLoadFailed() const { return m_loadFailed; }

    // The status-bar panels (0 position, 1 rotation, 2 empty).
    QLabel *StatusPanel(int Index) const;
    void ShowPosition(int Akt_Bild, int Ges_Bilder);

    QTimer *Timer1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QWidget *P_Zoom = nullptr;
    QComboBox *CB_Zoom = nullptr;
    QToolButton *B_Slideshow = nullptr;
    QSpinBox *SpinEdit1 = nullptr;
    QMenu *PAB_HiRes = nullptr;
    // The main window's picture operations, offered here with the viewer's own shortcuts.
    QAction *A_HiResExport = nullptr;
    QAction *A_CopyLoToClipboard = nullptr;
    QAction *A_Open = nullptr;
    QAction *A_Drucken = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormHide();
    void CreateBars();
    void ConnectActions();
    // The rows of type 1 (text cards) are passed over in the direction of the last step.
    void SkipRow();
    int Load(const QString &HiDatei, int Type, bool CurrentRow);
    // Loading steps; false (with the message given) when the file could not be shown.
    bool ShowPictureBytes(const QByteArray &Bytes, const QString &FileName, bool Rendered,
        int &FileType, QString &Reason);
    bool ShowRenderedPdf(const QString &FileName, int &FileType);
    void ShowCached(const QString &FileName, const imaging::Image &Picture, int FileType);
    void ShowVideo(const QString &FileName);
    // ShowReason: the user reads Reason itself (a missing program module) instead of the
    // general note.
    void LoadFailed(const QString &FileName, const QString &Reason, bool ShowReason = false);
    void PrepareNewPicture(const QString &FileName, int FileType);
    // The size the first display decodes at.
    QSize DisplayBox() const;
    void RequestFullResolution();
    void FullResolutionArrived();
    QImage TurnedFullResolution(const QImage &Upright) const;
    void Turn(int Degrees);
    // What a turn stores in B_ROTATION. The catalogue has one meaning for it, the one every
    // preview and export reads: the counter-clockwise turn of the original's pixels once the
    // mirror of its EXIF orientation is undone. The viewer shows the picture turned upright by
    // its EXIF orientation (when it follows it) and then by ViewerRotation, so the stored turn
    // is the orientation's own turn plus the viewer's.
    int StoredTurn() const;
    void PlaceInfoPanel();
    void ShowZoom();
    void SetFullScreen(bool On);
    void ShowRotation();

    // Where the full picture comes from: the file's bytes (a picture or a rendered page) or a
    // picture of the cache; how it is turned upright.
    QByteArray m_bytes;
    imaging::Image m_cached;
    bool m_autoRotate = false;
    int m_orientation = 0; // EXIF orientation of the file shown
    bool m_showsCurrentRow = false; // the file shown is the current row's, not a version's
    QImage m_fullUpright; // decoded full picture, upright, without the viewer's turn
    QFutureWatcher<QImage> m_fullWatcher;
    int m_generation = 0; // counts the pictures shown; a late full decode of an older one is dropped
    int m_fullGeneration = 0;
    QElapsedTimer m_loadClock;
    bool m_loadFailed = false;
    QString m_fileName;
    int m_fileType = 0;

    bool m_fullScreen = false;
    bool m_wasMaximized = true;

    std::unique_ptr<video::Player> m_player; // made with the first video
    QString m_videoFile;
};

// The picture the cache read from exactly this file (and its file type); false when the cache
// does not hold it.
bool CachedOriginal(const QString &File, imaging::Image &Picture, int &FileType);

// The one viewer of the process (null before it is created and after it is destroyed).
extern TF_HiRes *F_HiRes;
