#pragma once
// The network page: how the device gets its address (the network mode), its IPv4 address,
// netmask, gateway and DNS servers, its media and web ports, the login data of the modes that
// need it, a further number and two switches (parameter 511).
#include "netfields.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

#include <array>

class QLabel;

class NetworkPage : public ParamLoadPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 6;
    static constexpr int kFieldBytes = 1000;
    static constexpr int kTextBytes = 32;
    static constexpr int kPortChars = 5;
    static constexpr int kTextHeading = 351;
    static constexpr int kTextZeroAddress = 371;
    static constexpr int kTextRefusalTitle = 1632;

    explicit NetworkPage(QWidget *parent = nullptr);

    void initPage() override;
    int writeParam() override;

    // The record as last read, loaded or written (what the form shows).
    const QByteArray &record() const { return m_record; }

    ComboBox *modeBox() const { return m_mode; }
    LineEdit *lineEdit(NetFields::Entry entry) const;
    ComboBox *switchBox(NetFields::Entry entry) const;
    QLabel *label(NetFields::Entry entry) const { return m_labels[size_t(entry)]; }
    QWidget *field(NetFields::Entry entry) const { return m_fields[size_t(entry)]; }
    // The mode the selected item stands for (-1 when none is selected).
    int selectedMode() const;
    const NetFields::Layouts &layouts() const { return m_layouts; }

public slots:
    void doChannelComboBoxMode();
    void OnEnChangeEditPort();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults) override;
    void fillForm(bool modelFlags);
    void selectMode(int mode);
    void showEntry(int entry, bool shown);
    void enableAddressRows(const NetFields::AddressEnabling &e);
    // Builds the record to send from the form over the last record; false (the refusal shown,
    // naming the field, which gets the focus) when a field cannot be sent.
    bool buildRecord(QByteArray *out);
    bool refuse(int textId, QWidget *focus);

    QByteArray m_record;  // the form's record
    QByteArray m_base;    // the device's record as last read or written
    NetFields::Edition m_edition;
    NetFields::Layouts m_layouts;
    int m_kind = 0;
    bool m_noMobile = false;
    bool m_mobileOffered = false;
    bool m_modeTouched = false;
    ComboBox *m_mode = nullptr;
    QLabel *m_modeLabel = nullptr;
    std::array<QLabel *, NetFields::kEntryCount> m_labels{};
    std::array<QWidget *, NetFields::kEntryCount> m_fields{};
};
