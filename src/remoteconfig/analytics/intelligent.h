#pragma once
// The analytics statistics search page: one channel, a period (day, week, month or year) and
// the statistics options go to the device as command 710; the reply's counts fill a two-column
// table. The rows follow the search that was sent, whatever the form shows by the time the
// reply arrives.
#include "statquery.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

class Intelligent : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 61;

    explicit Intelligent(QWidget *parent = nullptr);
    ~Intelligent() override;

    void initPage() override;
    int readParam() override { return -2; }
    int loadDefaultParam() override { return -2; }
    int writeParam() override { return 0; }

    // The rows of a reply to the sent condition; an empty reply clears the cells.
    void fillStatisticsTable(const QByteArray &reply);

    ComboBox *channelBox() const { return m_channel; }
    QLabel *channelLabel() const { return m_channelLabel; }
    ComboBox *periodBox() const { return m_period; }
    ComboBox *optionBox() const { return m_option; }
    ComboBox *countBox() const { return m_count; }
    DateEdit *dateEdit() const { return m_date; }
    QPushButton *searchButton() const { return m_search; }
    QTableWidget *table() const { return m_table; }
    QByteArray condition() const { return m_condition; }
    bool searchPending() const { return m_pending; }

public slots:
    void OnBtnSearchClicked();
    void OnQueryParamChange(int);

protected:
    void customEvent(QEvent *event) override;

private:
    void endSearch();
    void fillChannels();

    QByteArray m_condition;
    bool m_pending = false;
    ComboBox *m_channel = nullptr;
    QLabel *m_channelLabel = nullptr;
    ComboBox *m_period = nullptr;
    ComboBox *m_option = nullptr;
    ComboBox *m_count = nullptr;
    DateEdit *m_date = nullptr;
    QPushButton *m_search = nullptr;
    QTableWidget *m_table = nullptr;
    QTimer *m_timeout = nullptr;
};
