#pragma once
// Live display page of newer recorders: per channel, the name and what the device draws over
// the live picture (switches, date and time formats, choices, transparency), with the name and
// time labels placed by dragging them over the channel's picture.
#include "pagepreview.h"

#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QList>

#include <atomic>
#include <memory>

class CheckBox;
class ComboBox;
class CopyWidget;
class LineEdit;
class NewNVRLiveVideoWidget;
class QLabel;
class QPushButton;
class Slider;

class NewNVRLivePage : public ParamDlg, public RemotePreviewPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 0;
    // Status word 44 bit of a channel whose labels the page may edit.
    static constexpr uint32_t kLabelAbility = 0x08;
    static constexpr uint8_t kModelTwo = 2;

    explicit NewNVRLivePage(QWidget *parent = nullptr);
    ~NewNVRLivePage() override;

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    void startPreviewIfIdle() override { startPreview(); }
    void startPreview();
    void stopPreview() override;
    bool isPreviewing() const override { return m_preview->isPreviewing(); }
    static bool livePagePreviewing() { return s_previewing.load(); }

    // The name as the record's field takes it: UTF-8, cut on a character boundary.
    static QByteArray fieldText(const QString &text, int width);

    ComboBox *channelList() const { return m_channels; }
    QPushButton *copyButton() const { return m_copy; }
    LineEdit *nameEdit() const { return m_name; }
    ComboBox *dateFormat() const { return m_dateFormat; }
    ComboBox *timeFormat() const { return m_timeFormat; }
    ComboBox *choice1439() const { return m_choice1439; }
    Slider *transparency() const { return m_transparency; }
    QLabel *transparencyValue() const { return m_transparencyValue; }
    ComboBox *choice2132() const { return m_choice2132; }
    ComboBox *choice234() const { return m_choice234; }
    CheckBox *switch1435() const { return m_switch1435; }
    CheckBox *switch1436() const { return m_switch1436; }
    NewNVRLiveVideoWidget *videoWidget() const { return m_video; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    const PagePreview &preview() const { return *m_preview; }
    const QList<QByteArray> &records() const { return m_records; }
    int shownIndex() const { return m_shown; }
    // Rows that initialisation or the shown channel may hide.
    bool dateRowsHidden() const { return m_dateRowsHidden; }
    bool row5Hidden() const { return m_row5Hidden; }

public slots:
    void OnCurrnetChannelChanged(int index);
    void copyWindows();
    void clickCopyButtonOk();
    void OnDateFormatChanged(int index);
    void OnTimeFormatChanged(int index);
    void OnTransparencyChanged(int value);

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    void rebuildChannelList(bool everyBranchLast);
    void selectAllChannels();
    bool selectable(int channel) const;
    QByteArray *recordAt(int comboIndex);
    void showChannel();
    void storeChannel();
    void setDateRowsHidden(bool hidden);
    bool hybrid() const;
    int localChannels() const;

    static std::atomic<bool> s_previewing;

    QList<QByteArray> m_records;
    int m_shown = -1;
    int m_previewW = 0;
    int m_previewH = 0;
    // Device coordinates of the shown channel's labels as loaded: kept unless a label moved.
    QPoint m_nameDevice;
    QPoint m_timeDevice;
    // Per axis (1 or 0): the picture's edge held the label back when it was shown.
    QPoint m_nameClamped;
    QPoint m_timeClamped;
    bool m_dateRowsHidden = false;
    bool m_dateRowsHiddenByDevice = false;
    bool m_row5Hidden = true;
    bool m_choice1439Applies = false;

    ComboBox *m_channels = nullptr;
    QPushButton *m_copy = nullptr;
    LineEdit *m_name = nullptr;
    ComboBox *m_dateFormat = nullptr;
    ComboBox *m_timeFormat = nullptr;
    ComboBox *m_choice1439 = nullptr;
    Slider *m_transparency = nullptr;
    QLabel *m_transparencyValue = nullptr;
    ComboBox *m_choice2132 = nullptr;
    ComboBox *m_choice234 = nullptr;
    CheckBox *m_switch1435 = nullptr;
    CheckBox *m_switch1436 = nullptr;
    QList<QWidget *> m_rowWidgets[9];
    NewNVRLiveVideoWidget *m_video = nullptr;
    std::unique_ptr<PagePreview> m_preview;
    CopyWidget *m_copyWidget = nullptr;
};
