#pragma once
// The IP filter page: the filter mode and the table of IPv4 addresses, each with its own switch
// (parameter 547: an 8-byte header, then 16-byte entries).
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QList>

class QPushButton;
class QTableWidget;

class IPFilter : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 38;
    static constexpr int kTextHeading = 1938;
    static constexpr int kTextTitle = 1631;
    static constexpr int kTableHeight = 420;
    // The most entries one read keeps.
    static constexpr int kMaxReadEntries = 4096;

    explicit IPFilter(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    // The entries a write sends, built from the table: false (and the row that is not an
    // address in *badRow) when an address cannot be stored.
    bool buildEntries(QList<QByteArray> *entries, int *badRow) const;

    const QByteArray &header() const { return m_header; }
    int rowCount() const { return m_rowCount; }
    ComboBox *modeBox() const { return m_mode; }
    QTableWidget *table() const { return m_table; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *deleteButton() const { return m_delete; }

public slots:
    void OnBtnAddClicked();
    void OnBtnDelClicked();
    void OnTableItemChanged();

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    void fillTable(const QList<QByteArray> &entries);
    void fillRow(int row, const QString &address, bool enabled);
    void reportEdit();

    QByteArray m_header;
    int m_rowCount = 0;
    bool m_readOnce = false;
    ComboBox *m_mode = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_delete = nullptr;
};
