#pragma once

#include "widgets/widget_dialogbase.h"

#include <QList>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ZKEmap;
class ZKPicLable;

// The form in which maps are made from image files (add mode) or a map is renamed or given a new
// image (modify mode). It copies the images into the map folder and hands back ZKEmap records;
// it never writes the database.
class Widget_AddEmap : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr int kWidth = 458;
    static constexpr int kHeight = 248;

    explicit Widget_AddEmap(QWidget *parent = nullptr);
    Widget_AddEmap(ZKPicLable *picLable, QWidget *parent = nullptr);
    ~Widget_AddEmap() override;

    // The records made by an accepted add, in file order; the caller takes them over.
    QList<ZKEmap *> newMaps() const { return m_newMaps; }
    QStringList chosenFiles() const { return m_chosenFiles; }
    // What the file dialog picked: the path field shows the first file.
    void setChosenFiles(const QStringList &files);

    QLineEdit *nameEdit() const { return m_nameEdit; }
    QLineEdit *pathEdit() const { return m_pathEdit; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QToolButton *browseButton() const { return m_browse; }
    // The last refusal shown to the operator (tool tip or notice), for the tests.
    QString lastRefusal() const { return m_lastRefusal; }

private slots:
    void addEmap();
    void modifyEmap();
    void showFileDialog();
    void cancelAddEmap();

private:
    void buildForm();
    void refuseAt(QWidget *field, const QString &text);
    void notify(const QString &text);
    // Checks of the name field shared by add and modify; `self` keeps its own name.
    bool nameAccepted(const ZKEmap *self);
    // The files an add works on: the picked files, or the typed path when it names another file.
    QStringList filesToAdd() const;

    QLabel *m_nameLabel = nullptr;
    QLabel *m_pathLabel = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    QToolButton *m_browse = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    ZKPicLable *m_modified = nullptr;
    QStringList m_chosenFiles;
    QList<ZKEmap *> m_newMaps;
    QString m_lastRefusal;
};
