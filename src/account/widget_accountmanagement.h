/*
 * Declares a page whose button slots and enabling rules all work from the table's selection and
 * the current user. The accessors hand out child widgets that still belong to the page.
 */
#pragma once

#include <QFrame>
#include <QPointer>

class QItemSelection;
class QItemSelectionModel;
class QPushButton;
class ZkTableView;

// The account page: the logged-in user and every user below it, with Add, Modify and Delete.
class Widget_AccountManagement : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kDeleteFailedText = 3342;

    explicit Widget_AccountManagement(QWidget *parent = nullptr);

    QWidget *baseWindow() const { return m_baseWindow; }
    // Can be called by name through Qt's meta-object system, without including this header.
    Q_INVOKABLE void setBaseWindow(QWidget *window) { m_baseWindow = window; }

    QPushButton *addButton() const { return m_pBtnAdd; }
    QPushButton *modifyButton() const { return m_pBtnModify; }
    QPushButton *deleteButton() const { return m_pBtnDelete; }
    ZkTableView *table() const { return m_pTableUser; }

public slots:
    void addAccountResponse();
    void modifyAccountResponse();
    void deleteAccountResponse();
    void selectionChangedResponse(const QItemSelection &selected, const QItemSelection &deselected);
    void curuserChangeRes();

private:
    void setupTable();
    void updateButtonRules();
    bool addAllowed() const;
    bool isOperator() const;

    QPushButton *m_pBtnAdd = nullptr;
    QPushButton *m_pBtnModify = nullptr;
    QPushButton *m_pBtnDelete = nullptr;
    ZkTableView *m_pTableUser = nullptr;
    // Borrowed from the table view, and null if there was no users model at construction, so the
    // slots test it.
    QItemSelectionModel *m_selection = nullptr;
    // Turns null by itself once that window is destroyed.
    QPointer<QWidget> m_baseWindow;
};
