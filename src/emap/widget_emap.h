#pragma once

#include <QFrame>
#include <QModelIndex>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ZKEditEmapWidget;
class ZKEmapPreview;
class ZKEmapTreeView;
class ZKPicLable;

// The e-map page: the channel tree, the map list (thumbnail grid) or the map canvas, and the
// tool bar. It switches between list, view and edit modes, drives the map history, runs the
// modify, delete and export commands and applies the operator's e-map right.
class widget_Emap : public QFrame
{
    Q_OBJECT
public:
    explicit widget_Emap(QWidget *parent = nullptr);
    ~widget_Emap() override;

    QWidget *parentWindow() const { return m_parentWindow; }
    void setParentWindow(QWidget *window) { m_parentWindow = window; }
    Q_INVOKABLE int currentMapId() const;
    Q_INVOKABLE void showMapById(int id);
    Q_INVOKABLE void closePreviewWindow();
    ZKEditEmapWidget *editor() const { return m_canvas; }
    ZKEmapPreview *grid() const { return m_grid; }
    ZKEmapTreeView *tree() const { return m_tree; }
    QScrollArea *scrollArea() const { return m_scroll; }

    // Copies the files (not the sub-folders) of a folder into another, made when missing; with
    // replace, same-named files are replaced. False at the first failure.
    static bool copyMapFolder(const QString &source, const QString &target, bool replace);
    // Exports the map images into a folder and tells the operator how it went.
    bool exportMapTo(const QString &folder);

    // Tool bar, by form name.
    QPushButton *m_pMapPreview = nullptr;
    QPushButton *m_pMapEdit = nullptr;
    QPushButton *m_pMapExport = nullptr;
    QToolButton *m_pBackUpPicList = nullptr;
    QToolButton *m_pAddMap = nullptr;
    QToolButton *m_pEditMap = nullptr;
    QToolButton *m_pDelMap = nullptr;
    QToolButton *m_pAddHotRegion = nullptr;
    QToolButton *m_pModifyHotSPot = nullptr;
    QToolButton *m_pDelhotSpot = nullptr;
    QToolButton *m_pClearAlarm = nullptr;
    QToolButton *m_pBackupParMap = nullptr;
    QToolButton *m_pNext = nullptr;
    QPushButton *m_pShow = nullptr;

public slots:
    void showMapEditButtons();

private slots:
    void showTree(bool checked);
    void showMapPreview(bool checked);
    void showPicList();
    void showMapEdit(bool checked);
    void exportMap();
    void deleteMap();
    void modifyEmapResponse();
    void editEmapResponse(ZKPicLable *picLable, bool fromHistory);
    void showEditEmapObjectButton(bool isShow, int flag);
    void pressTreeChannel(QModelIndex index);
    void pressObjectResponse(int channelId);
    void next();
    void backup();
    void jumpTOTargetMapRes(int mapId, bool);
    void curUserChangeRes();
    void addMap();
    void modifyMapFromCanvas();

private:
    enum Mode { ListMode, ViewMode, EditMode };
    void buildForm();
    void applyButtonSet(Mode mode);
    void applyRights();
    bool hasEmapRight(bool tell) const;
    void showList();

    QWidget *m_parentWindow = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_verticalLayout = nullptr;
    QHBoxLayout *m_lLayout = nullptr;
    ZKEmapTreeView *m_tree = nullptr;
    ZKEmapPreview *m_grid = nullptr;
    ZKEditEmapWidget *m_canvas = nullptr;
    QFrame *m_pTitlebar = nullptr;
};
