/*
 * Turns the sub-stream page into the page of another stream by giving the base class its own
 * parameter type, title, ability bit and bitrate table, and adds a check box that the base's
 * showChannel() and storeChannel() load and save through two overridden hooks.
 */
#include "newnvrmobilestreampage.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"

#include "common/uitexttable.h"
#include "protocol/streamparams.h"

#include <QLayout>

namespace {
namespace R = orvadex::rec::NvrStreamParam;

constexpr int kNewNVRMobileStreamPageTitleText = 315;
constexpr int kNewNVRMobileStreamPageOnText = 1494;
constexpr int kMobileAbilityBit = 2;
} // namespace

// Both closing flags are true: choosing a resolution leaves the bitrate list alone, and a hybrid
// recorder's local channels are not listed.
NewNVRMobileStreamPage::NewNVRMobileStreamPage(QWidget *parent)
    : NewNVRSubStreamPage(parent, Variant{kPageIndex, orvadex::rec::NvrMobileStreamParam::kType, kNewNVRMobileStreamPageTitleText,
                                          kMobileAbilityBit, &mobileStreamTable(), true, true})
{
    m_enable = new CheckBox(this);
    m_enable->setText(uiText(kNewNVRMobileStreamPageOnText));
    m_enable->setChecked(false);
    if (auto *slot = qobject_cast<QBoxLayout *>(switchSlot())) {
        slot->addWidget(m_enable);
        slot->addSpacing(10);
    }
    // clicked is emitted for user clicks but not for setChecked(), which is why showSwitch() calls
    // the slot itself.
    connect(m_enable, &QCheckBox::clicked, this, &NewNVRMobileStreamPage::OnEnableClicked);
}

void NewNVRMobileStreamPage::showSwitch(const QByteArray &record)
{
    // Any value but 0 reads as on; it is written back as 1.
    m_enable->setChecked(ChannelParams::byteAt(record, R::StreamEnable) != 0);
    OnEnableClicked();
}

void NewNVRMobileStreamPage::storeSwitch(QByteArray &record)
{
    ChannelParams::setByte(record, R::StreamEnable, m_enable->isChecked() ? 1 : 0);
}

void NewNVRMobileStreamPage::OnEnableClicked()
{
    const bool on = m_enable->isChecked();
    for (QWidget *w : switchedWidgets())
        w->setEnabled(on);
}
