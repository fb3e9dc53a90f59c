#pragma once
// The recorder log page: the operator picks a log type and a time range, and Search writes the
// condition (parameter 580) and reads the device's result block (parameter 324), at most 300
// entries. The search runs as the page's save, so the shell's save status reports it.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QList>
#include <QPair>

class QPushButton;
class QTableWidget;

class DevLog : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 39;

    explicit DevLog(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    // The search condition: start, end and the type combo's position.
    static QByteArray searchCondition(const QDate &startDate, const QTime &startTime, const QDate &endDate,
                                      const QTime &endTime, int logType);
    // The entries of a result block up to the first with an empty first text, at most 300:
    // first text, second text.
    static QList<QPair<QString, QString>> blockEntries(const QByteArray &block);

    ComboBox *typeBox() const { return m_type; }
    DateEdit *startDate() const { return m_startDate; }
    TimeEdit *startTime() const { return m_startTime; }
    DateEdit *endDate() const { return m_endDate; }
    TimeEdit *endTime() const { return m_endTime; }
    QPushButton *searchButton() const { return m_search; }
    QTableWidget *table() const { return m_table; }
    const QByteArray &condition() const { return m_condition; }

public slots:
    void OnBtnSearchClicked();

protected:
    void customEvent(QEvent *event) override;

private:
    void fillSearchCondition();
    void showLogTable();

    QByteArray m_condition;
    QByteArray m_block;
    ComboBox *m_type = nullptr;
    DateEdit *m_startDate = nullptr;
    TimeEdit *m_startTime = nullptr;
    DateEdit *m_endDate = nullptr;
    TimeEdit *m_endTime = nullptr;
    QPushButton *m_search = nullptr;
    QTableWidget *m_table = nullptr;
};
