#pragma once
// The device information page: the device's own information record (parameter 502) in fifteen
// read-only rows. Cameras of the edition with flag 18 take address and ports from the network
// record (parameter 511). Nothing here is ever written to the device.
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <array>

class QFormLayout;
class QLabel;
class QLineEdit;

class InFoPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 24;
    static constexpr int kRows = 15;
    static constexpr int kTextTitle = 203;
    static constexpr int kTextNo = 1483;
    static constexpr int kTextYes = 1484;

    explicit InFoPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    // Row r, counted from 1.
    QLineEdit *field(int row) const { return m_fields[size_t(row - 1)]; }
    QLabel *label(int row) const { return m_labels[size_t(row - 1)]; }
    bool rowHidden(int row) const { return m_hidden[size_t(row - 1)]; }
    const QByteArray &record() const { return m_record; }

    // Row 15 shows the text only when it is 1 to 38 letters, digits and hyphens.
    static bool serialShown(const QString &text);

private:
    void hideRow(int row);
    void showRecord();
    void showNetworkRecord(const QByteArray &network);

    QByteArray m_record;
    QFormLayout *m_form = nullptr;
    std::array<QLabel *, kRows> m_labels{};
    std::array<QLineEdit *, kRows> m_fields{};
    std::array<bool, kRows> m_hidden{};
};
