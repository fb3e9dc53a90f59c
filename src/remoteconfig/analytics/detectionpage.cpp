/*
 * Supplies what pages with one four-cornered rule have in common on top of the shared rule page.
 * The base's sensitivity box serves as the size class box, and its current choice is mirrored in
 * an atomic, as is whether a channel is chosen. The rule type byte is taken from the record on
 * showing and put back on storing; the points are left to the base class.
 */
#include "detectionpage.h"

#include "remoteconfig/changetracking.h"

#include "common/uitexttable.h"
#include "protocol/detectionparams.h"
#include "widgets/zkcombobox.h"

#include <QSignalBlocker>

namespace hd = orvadex::rec::PedestrianDetectionParam;

namespace {
constexpr int kDetectionPageIndoorText = 1819;
constexpr int kNormalText = 681;
} // namespace

// Builds the layout from the values that differ between pages. Pointing the sensitivity offset at
// the scene byte makes the base's sensitivity field carry the size class.
AnalyticsRulePage::Layout DetectionPage::detectionLayout(int pageIndex, int type, int function, int titleText,
                                                         const QString &noSupport)
{
    Layout l;
    l.pageIndex = pageIndex;
    l.paramType = type;
    l.itemSize = hd::kSize;
    l.function = function;
    l.titleText = titleText;
    l.sensitivityOffset = hd::Scene;
    l.ruleOptionOffset = hd::LinkChoiceC;
    l.codesOffset = -1;
    l.aiChannelOffset = -1;
    l.pointsOffset = hd::Points;
    l.tailOffset = -1;
    l.tailSize = 0;
    l.noSupportText = noSupport;
    l.noSupportResult = 0;
    return l;
}

DetectionPage::DetectionPage(QWidget *parent, int channelCount, const Layout &layout)
    : AnalyticsRulePage(parent, channelCount, layout, RuleOverlay::Style::Quads)
{
    connect(sceneBox(), &QComboBox::currentIndexChanged, this, &DetectionPage::OnComboxSceneChanged);
    connect(channelBox(), &QComboBox::currentIndexChanged, this, &DetectionPage::channelEntryChanged);
}

// Refills the boxes after the base has set them up, with signals blocked so that no slot takes the
// refill for a user's choice. The channel state is then refreshed by hand.
void DetectionPage::initPage()
{
    AnalyticsRulePage::initPage();
    {
        const QSignalBlocker blocker(sceneBox());
        sceneBox()->clear();
        for (const char *size : {"Small", "Medium", "Large"})
            sceneBox()->addItem(QString::fromLatin1(size));
        sceneBox()->setCurrentIndex(0);
    }
    {
        const QSignalBlocker blocker(ruleOptionBox());
        ruleOptionBox()->clear();
        ruleOptionBox()->addItem(uiText(kDetectionPageIndoorText));
    }
    // One rule per channel: rule 1 is the one drawn; rules 2 to 4 a device holds are kept.
    const QSignalBlocker blocker(ruleNumberBox());
    ruleNumberBox()->clear();
    ruleNumberBox()->addItem(QStringLiteral("1"));
    channelEntryChanged();
}

void DetectionPage::fillCodeBox()
{
    const QSignalBlocker blocker(codeBox());
    codeBox()->clear();
    codeBox()->addItem(uiText(kNormalText));
    codeBox()->setCurrentIndex(0);
}

// Copies the box state into an atomic, since widgets may be used only from the GUI thread. It is
// also called directly, because a box with blocked signals would not trigger it.
void DetectionPage::channelEntryChanged()
{
    m_channelChosen.store(channelBox()->currentIndex() >= 0);
}

// Ignored while no channel is chosen, so the last size class stays.
void DetectionPage::OnComboxSceneChanged(int index)
{
    if (channelBox()->currentIndex() >= 0 && index != m_sizeClass.load())
        m_sizeClass.store(index);
}

// Keeps the whole rule type byte but shows its lowest bit: 0x03 gives code 1, and storeRules still
// writes 0x03.
void DetectionPage::showRules(const QByteArray &record)
{
    channelEntryChanged();
    m_ruleType = uint8_t(record.at(hd::RuleType));
    // The rule-type box shows bit 0 of the byte; 1 has no entry in its one-item list.
    overlay().withPoints([&](RuleOverlay::State &s) {
        s.codes = uint8_t(m_ruleType & 1u);
        return 0;
    });
    AnalyticsRulePage::showRules(record);
}

// Writes the byte last read by showRules, which must therefore have run for this record; a choice
// in the code box does not alter it.
void DetectionPage::storeRules(QByteArray &record)
{
    record[hd::RuleType] = char(m_ruleType);
    AnalyticsRulePage::storeRules(record);
}
