#pragma once
// The snapshot settings page: per channel two switches, the stream snapshots are taken from and
// two choices of one list (parameter 598). Only the channels whose items the device delivered
// are listed and written; a stored value outside its list goes back as the device sent it.
#include "capturerecords.h"

#include "remoteconfig/copywidget.h"
#include "remoteconfig/paramdlg.h"

#include <QPointer>
#include <QVector>

#include <array>

class ComboBox;
class QComboBox;
class QLabel;
class QPushButton;

class CaptureSet : public ParamLoadPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 49;
    static constexpr int kMaxChannels = 64;
    static constexpr int kHideRowsEditionFlag = 18;

    explicit CaptureSet(QWidget *parent);
    ~CaptureSet() override;

    int writeParam() override;
    void initPage() override;

    const QVector<CaptureSetParam> &items() const { return m_items; }
    int shownIndex() const { return m_shownIndex; }

    QComboBox *channelBox() const { return m_channelBox; }
    QPushButton *copyButton() const { return m_copyButton; }
    // The choices in record order: switchA, switchB, stream, optionA, optionB.
    ComboBox *choice(int field) const { return m_choices[size_t(field)]; }
    QLabel *choiceLabel(int field) const { return m_labels[size_t(field)]; }
    CopyWidget *copyWidget() const { return m_copyWidget; }

protected:
    void customEvent(QEvent *event) override;

private slots:
    void OnChannelComChange();
    void OnClickBtnCopy();
    void OnClickCopyButtonOk();

private:
    void followSwitches();
    int load(bool defaults) override;
    void exchangeChannel(int comboIndex, bool store, bool show);
    static void takeItem(const char *data, int length, intptr_t self);

    QVector<CaptureSetParam> m_items;
    bool m_badItem = false;
    bool m_loaded = false;
    int m_shownIndex = -1;
    QComboBox *m_channelBox = nullptr;
    QPushButton *m_copyButton = nullptr;
    std::array<ComboBox *, CaptureSetParam::kChoices> m_choices{};
    std::array<QLabel *, CaptureSetParam::kChoices> m_labels{};
    QPointer<CopyWidget> m_copyWidget;
};
