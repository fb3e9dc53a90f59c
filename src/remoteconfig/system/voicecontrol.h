#pragma once
// The voice page: the device's audio switch, two levels, the codec and, for G726 on recorders,
// its bit rate (parameter 581). Bytes the page does not edit go back as the device sent them.
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

class CheckBox;
class ComboBox;
class QLabel;

class VoiceControl : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 37;
    static constexpr int kTextTitle = 1985;
    static constexpr int kTextPrimary = 1986;
    static constexpr int kTextSecondary = 1987;
    static constexpr int kTextEnable = 1988;
    static constexpr int kTextCodec = 1960;
    static constexpr int kTextRate = 2143;

    explicit VoiceControl(QWidget *parent = nullptr);

    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;
    void initPage() override;

    // Cameras whose codec list carries the rate in each entry.
    bool cameraCodecs() const { return m_cameraCodecs; }
    CheckBox *enableBox() const { return m_enable; }
    ComboBox *primaryLevel() const { return m_primary; }
    ComboBox *secondaryLevel() const { return m_secondary; }
    ComboBox *codecList() const { return m_codec; }
    ComboBox *rateList() const { return m_rate; }
    QLabel *rateLabel() const { return m_rateLabel; }
    const QByteArray &record() const { return m_record; }

public slots:
    void OnVoiceCtrlClicked();
    void OnAudioCodeTypeChanged();

protected:
    void customEvent(QEvent *event) override;

private:
    QByteArray m_record;
    bool m_read = false;
    bool m_cameraCodecs = false;
    CheckBox *m_enable = nullptr;
    ComboBox *m_primary = nullptr;
    ComboBox *m_secondary = nullptr;
    ComboBox *m_codec = nullptr;
    ComboBox *m_rate = nullptr;
    QLabel *m_rateLabel = nullptr;
};
