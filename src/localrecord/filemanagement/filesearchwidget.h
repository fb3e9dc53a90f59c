#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class PageButtonBox;
class QLabel;
class QPushButton;
class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKPictureView;
class ZkComboBox;
class ZkDateTimeEdit;

// One tab of the file page: finds the pictures or recordings the console wrote, by the channel,
// device or group chosen in the device tree (or those of devices and channels that no longer
// exist) and a time range, shows them as pages of thumbnails, and opens, deletes and saves the
// selected ones elsewhere. The two variants fill in where to look, what to accept and what a
// click does.
class FileSearchWidget : public QWidget
{
    Q_OBJECT
public:
    enum SearchOption { SearchTreeItem = 0, SearchOrphans = 1 };

    explicit FileSearchWidget(QWidget *parent = nullptr);

    int searchOption() const;
    void saveSelectedFiles();
    void deleteSelectedFiles();

    virtual bool saveFilesAs(const QStringList &files, const QString &target);
    virtual QStringList removeFiles(const QStringList &files) = 0;
    virtual QStringList searchDirectories() const = 0;
    virtual QStringList nameFilters() const = 0;

    // The name a file saved through the single-file dialog gets: the typed name, with the chosen
    // filter's suffix when it does not end in it already.
    static QString targetWithFilter(const QString &typed, const QString &nameFilter);
    // The confirmation text for deleting n files of which a are local record files.
    static QString deleteQuestion(int recordFiles, int files);
    // What the user is told of files left because he lacks the right to delete them.
    static QString deleteRefusal(const QStringList &refused);

    ZKPictureView *resultView() const { return m_resultView; }
    PageButtonBox *pageBar() const { return m_pageBar; }
    ZkComboBox *searchOptionBox() const { return m_searchOption; }
    ZkDateTimeEdit *startEdit() const { return m_startEdit; }
    ZkDateTimeEdit *endEdit() const { return m_endEdit; }
    QPushButton *searchButton() const { return m_searchButton; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *groupLabel() const { return m_groupLabel; }
    QLabel *deviceLabel() const { return m_deviceLabel; }
    QLabel *channelLabel() const { return m_channelLabel; }

signals:
    void removePictrueRequest(QStringList files);
    void checkStatusRequest();

public slots:
    void searchFiles();
    void doTreeItemClicked(const QModelIndex &index);
    void doSearchOptionChanged(int index);
    // The logged-in user's rights: the search for files of removed devices is the super user's,
    // and shown files he may not see leave the grid.
    virtual void applyUserRights();
    virtual void openSelectedFile(QString path) = 0;
    virtual void doMouseClicked(QString path) = 0;

protected:
    // Deletes one media file for the operator. A scheduled recording leaves the index and the
    // local playback tree with it; a file being recorded or one he lacks the right to delete is
    // refused (the operator is told, and refused is set). False when the file stays.
    static bool removeMediaFile(const QString &path, bool *refused = nullptr);
    static void showNotice(const QString &text);

    QLabel *m_titleLabel;

private:
    ZKPictureView *m_resultView;
    PageButtonBox *m_pageBar;
    ZkDateTimeEdit *m_startEdit;
    ZkDateTimeEdit *m_endEdit;
    ZkComboBox *m_searchOption;
    QPushButton *m_searchButton;
    QPointer<ZKGroup> m_group;
    QPointer<ZKGroupDevice> m_groupDevice;
    QPointer<ZKGroupChannel> m_channel;
    QPersistentModelIndex m_lastIndex;
    QLabel *m_groupLabel;
    QLabel *m_deviceLabel;
    QLabel *m_channelLabel;
};
