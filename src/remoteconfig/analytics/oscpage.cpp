/*
 * Edits the area rules of one channel's record: per rule a switch, a type, a scene and a set of
 * ticked areas, plus a rectangle for an area, dragged out on the live picture. showRules unpacks
 * the record into bit sets and rectangles in video-area pixels, the controls and mouse handlers
 * change those, and storeRules packs them back. paintRules reads the same state on the render
 * thread, so m_areaLock guards the rectangles and their bits and m_dragLock the drag points; the
 * two are never held together. m_rule must name the shown rule before its combo boxes are set,
 * because their slots write into that rule's bit.
 */
#include "oscpage.h"

#include "common/uitexttable.h"
#include "remoteconfig/alarm/alarmfields.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"
#include "widgets/zkcombobox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

#include <cstring>

std::atomic<bool> OSCPage::oscPreviewActive{false};

namespace {
constexpr int kByte244 = 244;
constexpr int kAreaText = 1795;
// Opaque colours in Qt's 0xAARRGGBB order.
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kLabel = 0xFF00FFFFu;

// Sets or clears one bit and leaves the rest alone: bits 5 with bit 1 on gives 7, and 7 with bit 0
// off gives 6.
uint8_t withBit(uint8_t bits, int bit, bool on)
{
    return on ? uint8_t(bits | (1u << bit)) : uint8_t(bits & ~(1u << bit));
}

// Queued, not sent: the handler runs from the event loop after the mouse handler has returned. Qt
// owns and deletes the event once it is posted.
void postChange(QObject *page)
{
    QCoreApplication::postEvent(page, new QEvent(PAGE_MODIFIED_EVENT));
}
} // namespace

OSCPage::OSCPage(QWidget *parent, int channelTotal)
    : OlderRulePage(parent, channelTotal, Setup{kPageIndex, kParamType, kTitleText})
{
    // The flag is static and outlives a single page, so a new page clears what an earlier one may
    // have left set.
    oscPreviewActive.store(false);
    QWidget *alarm = alarmPanel();
    m_sensitivityBox = new ComboBox(alarm);
    m_sensitivityBox->setFixedSize(128, 23);
    m_singleScene = new ComboBox(alarm);
    m_singleScene->setFixedSize(128, 23);
    alarmGrid()->addWidget(new QLabel(uiText(348), alarm), 6, 0);
    alarmGrid()->addWidget(m_sensitivityBox, 6, 1);
    alarmGrid()->addWidget(new QLabel(uiText(1424), alarm), 7, 0);
    alarmGrid()->addWidget(m_singleScene, 7, 1);

    QWidget *panel = rulePanel();
    const int texts[4] = {1419, 1420, 1421, 1424};
    ComboBox **boxes[4] = {&m_ruleNumber, &m_ruleSwitch, &m_ruleType, &m_scene};
    for (int i = 0; i < 4; ++i) {
        *boxes[i] = new ComboBox(panel);
        (*boxes[i])->setFixedSize(128, 23);
        auto *label = new QLabel(uiText(texts[i]), panel);
        ruleGrid()->addWidget(label, i, 0);
        ruleGrid()->addWidget(*boxes[i], i, 1);
        if (i == 3)
            m_sceneLabel = label;
    }
    ruleGrid()->addWidget(new QLabel(uiText(1794), panel), 4, 0, 1, 2);
    for (int a = 0; a < kAreas; ++a) {
        auto *box = new CheckBox(panel);
        box->setText(uiText(kAreaText) + QString::number(a + 1));
        box->setFixedSize(128, 23);
        // Two areas to a row below the heading: a = 3 lands in row 6, column 1.
        ruleGrid()->addWidget(box, 5 + a / 2, a % 2);
        // clicked comes from the operator only, not from setChecked, so setAreaChecks can load the
        // boxes without running onAreaClicked.
        connect(box, &QCheckBox::clicked, this, &OSCPage::onAreaClicked);
        m_areaBoxes[size_t(a)] = box;
    }
    // currentIndexChanged also fires when code sets the index. Places that must not run these
    // slots use a QSignalBlocker; the others rely on the slot writing back the value it was just
    // given.
    connect(m_ruleNumber, &QComboBox::currentIndexChanged, this, &OSCPage::OnComboRuleNumberChanged);
    connect(m_ruleSwitch, &QComboBox::currentIndexChanged, this, &OSCPage::OnComboRuleSwitchChanged);
    connect(m_ruleType, &QComboBox::currentIndexChanged, this, &OSCPage::OnComboRuleTypeChanged);
    connect(m_scene, &QComboBox::currentIndexChanged, this, &OSCPage::OnComboSceneChanged);
}

// The preview is stopped here and not left to the base class: by the time the base destructor
// runs, the rectangles and locks that paintRules uses are gone and virtual calls no longer reach
// this class.
OSCPage::~OSCPage()
{
    stopPreview();
}

void OSCPage::initRules()
{
    const QStringList numbers{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
    {
        // Refilling the rule list would otherwise run OnComboRuleNumberChanged, which writes the
        // area boxes into the channel's record.
        const QSignalBlocker q1(m_sensitivityBox), q2(m_ruleNumber);
        m_sensitivityBox->clear();
        m_sensitivityBox->addItems(numbers);
        m_sensitivityBox->setCurrentIndex(0);
        m_ruleNumber->clear();
        m_ruleNumber->addItems(numbers);
        m_ruleNumber->setCurrentIndex(0);
    }
    AlarmFields::fillTexts(m_singleScene, {1425, 1426});
    AlarmFields::fillTexts(m_ruleSwitch, {1493, 1494});
    AlarmFields::fillTexts(m_ruleType, {1422, 1423});
    AlarmFields::fillTexts(m_scene, {1425, 1426});
    for (ComboBox *b : {m_singleScene, m_ruleSwitch, m_ruleType, m_scene}) {
        const QSignalBlocker q(b);
        b->setCurrentIndex(0);
    }
    // On a camera the per-rule scene box is hidden, and storeRules takes the scene byte from
    // m_singleScene instead.
    if (camera()) {
        channelLabel()->hide();
        channelBox()->hide();
        copyButton()->hide();
        label1477()->hide();
        choice1477()->hide();
        flagBox(3)->hide();
        flagBox(1)->hide();
        recordStrip()->hide();
        m_sceneLabel->hide();
        m_scene->hide();
    }
}

// Returns a copy made under the lock, so the caller never holds a reference into state that is
// still changing. An index out of range yields a default rectangle; the three bit getters below
// yield 0 in that case.
OscAreaRect OSCPage::rect(int entry) const
{
    std::lock_guard<std::mutex> lock(m_areaLock);
    return entry >= 0 && entry < kEntries ? m_rects[size_t(entry)] : OscAreaRect{};
}

uint8_t OSCPage::presence(int rule) const
{
    std::lock_guard<std::mutex> lock(m_areaLock);
    return rule >= 0 && rule < kAllRules ? m_presence[size_t(rule)] : 0;
}

uint8_t OSCPage::mask(int rule) const
{
    std::lock_guard<std::mutex> lock(m_areaLock);
    return rule >= 0 && rule < kAllRules ? m_masks[size_t(rule)] : 0;
}

uint8_t OSCPage::selection(int rule) const
{
    std::lock_guard<std::mutex> lock(m_areaLock);
    return rule >= 0 && rule < kAllRules ? m_selection[size_t(rule)] : 0;
}

// Bit a stands for area a + 1: with areas 1 and 3 ticked the result is 5.
uint8_t OSCPage::areaChecks() const
{
    uint8_t bits = 0;
    for (int a = 0; a < kAreas; ++a)
        if (m_areaBoxes[size_t(a)]->isChecked())
            bits |= uint8_t(1u << a);
    return bits;
}

// Changes the boxes only. m_masks, which painting and dragging go by, has to be brought in line by
// the caller.
void OSCPage::setAreaChecks(uint8_t bits)
{
    for (int a = 0; a < kAreas; ++a)
        m_areaBoxes[size_t(a)]->setChecked((bits >> a) & 1u);
}

// Replaces the whole editing state with the record's and returns to the first rule. Selections and
// a drag in progress are dropped, since they belong to the rectangles being replaced.
void OSCPage::showRules(const QByteArray &r)
{
    RemoteConfig::setListIndex(m_sensitivityBox, ChannelParams::byteAt(r, kSensitivity));
    RemoteConfig::setListIndex(m_singleScene, ChannelParams::byteAt(r, kSceneBits));
    m_switches = ChannelParams::byteAt(r, kRuleSwitches);
    m_types = ChannelParams::byteAt(r, kRuleTypes);
    // The scene byte has two readings: one list index for m_singleScene, or one bit per rule for
    // m_scene. Both are loaded here, and storeRules picks the one to write.
    m_scenes = ChannelParams::byteAt(r, kSceneBits);
    m_dragArmed.store(false);
    m_dragMoved = false;
    m_dragPosted = false;
    const QSize area = areaSize();
    {
        std::lock_guard<std::mutex> lock(m_areaLock);
        for (int g = 0; g < kAllRules; ++g) {
            m_selection[size_t(g)] = 0;
            m_presence[size_t(g)] = 0;
            m_masks[size_t(g)] = ChannelParams::byteAt(r, kMasks + g);
        }
        for (int i = 0; i < kEntries; ++i) {
            m_rects[size_t(i)] = OscAreaRect{};
            m_deviceEntries[size_t(i)].reset();
            std::array<int16_t, 4> v{};
            for (int k = 0; k < 4; ++k)
                v[size_t(k)] = ChannelParams::shortAt(r, kRects + 8 * i + 2 * k);
            // An entry counts as empty when its left is -1 or when all four values are 0. Its
            // presence bit then stays clear, which leaves the area open for a new drag.
            const bool valid = v[0] != OlderGeometry::kUnset && !(v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0);
            if (!valid)
                continue;
            using OlderGeometry::toAreaRounded;
            m_rects[size_t(i)] = OscAreaRect{toAreaRounded(v[0], area.width(), kDeviceWidth),
                                             toAreaRounded(v[1], area.height(), kDeviceHeight),
                                             toAreaRounded(v[2], area.width(), kDeviceWidth),
                                             toAreaRounded(v[3], area.height(), kDeviceHeight)};
            // The raw values are kept because the conversion loses precision. In an area 375 wide,
            // device x 352 becomes 188 (187.5 rounded up), and 188 converts back to 353, so an
            // untouched rectangle would shift on saving.
            m_deviceEntries[size_t(i)] = v;
            // Entries run rule by rule: the quotient by kAreas is the rule, the remainder the
            // area.
            m_presence[size_t(i / kAreas)] |= uint8_t(1u << (i % kAreas));
        }
    }
    {
        // With signals on, the slot would write the area boxes, still showing the previous rule or
        // channel, into the record of the channel now selected.
        const QSignalBlocker q(m_ruleNumber);
        m_ruleNumber->setCurrentIndex(0);
    }
    // Set before the three combo boxes below, whose slots write to bit m_rule. With the old value
    // they would overwrite another rule's bits.
    m_rule = 0;
    setAreaChecks(ChannelParams::byteAt(r, kMasks));
    m_ruleSwitch->setCurrentIndex(m_switches & 1);
    m_ruleType->setCurrentIndex(m_types & 1);
    m_scene->setCurrentIndex(m_scenes & 1);
}

// Takes the shown rule from its controls and the other rules from the bit sets, then writes all
// rectangles. Bytes of the record that are not named here stay as they were.
void OSCPage::storeRules(QByteArray &r)
{
    ChannelParams::setByte(r, kSensitivity, RemoteConfig::listByte(m_sensitivityBox, ChannelParams::byteAt(r, kSensitivity)));
    const int rule = m_ruleNumber->currentIndex();
    // An empty combo box has index -1; its bit then keeps the value already held.
    if (rule >= 0 && rule < kRules) {
        if (m_ruleSwitch->currentIndex() >= 0)
            m_switches = withBit(m_switches, rule, m_ruleSwitch->currentIndex() != 0);
        if (m_ruleType->currentIndex() >= 0)
            m_types = withBit(m_types, rule, m_ruleType->currentIndex() != 0);
        if (m_scene->currentIndex() >= 0)
            m_scenes = withBit(m_scenes, rule, m_scene->currentIndex() != 0);
        // Only the shown rule's ticks are written. Those of the other rules went into the record
        // when OnComboRuleNumberChanged left them.
        r[kMasks + rule] = char(areaChecks());
    }
    r[kRuleSwitches] = char(m_switches);
    r[kRuleTypes] = char(m_types);
    if (camera())
        ChannelParams::setByte(r, kSceneBits, RemoteConfig::listByte(m_singleScene, ChannelParams::byteAt(r, kSceneBits)));
    else
        r[kSceneBits] = char(m_scenes);
    const QSize area = areaSize();
    std::lock_guard<std::mutex> lock(m_areaLock);
    for (int i = 0; i < kEntries; ++i) {
        const OscAreaRect &a = m_rects[size_t(i)];
        const int at = kRects + 8 * i;
        // Left alone decides that an entry is unset, and then all four coordinates are written as
        // -1.
        if (a.left == OlderGeometry::kUnset) {
            for (int k = 0; k < 4; ++k)
                ChannelParams::setShort(r, at + 2 * k, OlderGeometry::kUnset);
            continue;
        }
        // A rectangle the operator left alone goes back as the device sent it.
        if (const auto &kept = m_deviceEntries[size_t(i)]) {
            for (int k = 0; k < 4; ++k)
                ChannelParams::setShort(r, at + 2 * k, (*kept)[size_t(k)]);
            continue;
        }
        using OlderGeometry::toDeviceRounded;
        // Reached only by rectangles drawn since the record was loaded, as mouseReleased drops the
        // device values for those.
        ChannelParams::setShort(r, at, toDeviceRounded(a.left, area.width(), kDeviceWidth));
        ChannelParams::setShort(r, at + 2, toDeviceRounded(a.top, area.height(), kDeviceHeight));
        ChannelParams::setShort(r, at + 4, toDeviceRounded(a.right, area.width(), kDeviceWidth));
        ChannelParams::setShort(r, at + 6, toDeviceRounded(a.bottom, area.height(), kDeviceHeight));
    }
}

PagePreview::StreamChoice OSCPage::previewStream(int channel) const
{
    // Without a device block the byte is taken as 0.
    const uint8_t byte244 = deviceBlock() ? deviceBlock()->info.byte(kByte244) : 0;
    return PagePreview::channelStream(deviceKind, byte244, channelStates, channel);
}

// Draws the ticked areas that have a rectangle, selected ones in red, then the drag in progress.
// The painter is the caller's, so its pen, brush and font are restored at the end.
void OSCPage::paintRules(QPainter &painter)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    QFont font = painter.font();
    font.setPointSize(9);
    painter.setFont(font);
    {
        std::lock_guard<std::mutex> lock(m_areaLock);
        for (int g = 0; g < kAllRules; ++g)
            for (int a = 0; a < kAreas; ++a) {
                const OscAreaRect &rc = m_rects[size_t(kAreas * g + a)];
                // Unticking an area hides its rectangle but does not delete it; ticking it again
                // brings it back.
                if (!((m_masks[size_t(g)] >> a) & 1u) || rc.left == OlderGeometry::kUnset)
                    continue;
                const bool selected = (m_selection[size_t(g)] >> a) & 1u;
                painter.setPen(QPen(QColor::fromRgba(selected ? kRed : kBlue), 1.0));
                painter.drawRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
                painter.setPen(QColor::fromRgba(kLabel));
                // Rule and area, both counted from 1: g = 0 and a = 2 reads "1-3".
                painter.drawText(QRect(rc.left + 1, rc.top + 1, 60, 20), Qt::AlignLeft | Qt::AlignTop,
                                 QStringLiteral("%1-%2 ").arg(g + 1).arg(a + 1));
            }
    }
    // The points are copied out so that m_dragLock is not held while drawing. They may run in
    // either direction, so the smaller coordinates give the corner.
    if (m_dragArmed.load()) {
        QPoint from, to;
        {
            std::lock_guard<std::mutex> lock(m_dragLock);
            from = m_dragStart;
            to = m_dragEnd;
        }
        painter.setPen(QPen(QColor::fromRgba(kBlue), 1.0));
        const QPoint corner(qMin(from.x(), to.x()), qMin(from.y(), to.y()));
        painter.drawRect(corner.x(), corner.y(), qAbs(to.x() - from.x()), qAbs(to.y() - from.y()));
    }
    painter.restore();
}

// A press inside a rectangle toggles its selection, and the search covers all rules, not just the
// shown one. A press elsewhere arms a drag if the shown rule still has room.
void OSCPage::mousePressed(QPoint at)
{
    const int rule = m_ruleNumber->currentIndex();
    bool hit = false;
    bool full = true;
    {
        std::lock_guard<std::mutex> lock(m_areaLock);
        for (int g = 0; g < kAllRules && !hit; ++g)
            for (int a = 0; a < kAreas && !hit; ++a) {
                if (!((m_presence[size_t(g)] >> a) & 1u))
                    continue;
                const OscAreaRect &rc = m_rects[size_t(kAreas * g + a)];
                if (at.x() < rc.left || at.x() > rc.right - 1 || at.y() < rc.top || at.y() > rc.bottom - 1)
                    continue;
                // The search ends at the first hit, so where rectangles overlap the lowest rule
                // and then the lowest area wins.
                m_selection[size_t(g)] ^= uint8_t(1u << a);
                hit = true;
            }
        // Every area in use already has its rectangle: nothing to drag for.
        full = rule < 0 || rule >= kRules || m_presence[size_t(rule)] == m_masks[size_t(rule)];
    }
    if (hit) {
        postChange(this);
        // Outside the lock: the player may paint at once, on this thread.
        repaint();
        return;
    }
    if (full)
        return;
    m_dragPosted = false;
    m_dragMoved = false;
    {
        std::lock_guard<std::mutex> lock(m_dragLock);
        m_dragStart = at;
        m_dragEnd = at;
    }
    // Armed last: the render thread tests this flag before it reads the points, and would
    // otherwise paint the ends of the previous drag.
    m_dragArmed.store(true);
}

void OSCPage::mouseMoved(QPoint at)
{
    if (!m_dragArmed.load())
        return;
    QPoint start;
    {
        std::lock_guard<std::mutex> lock(m_dragLock);
        start = m_dragStart;
    }
    // Measured from the press point. Reaching the threshold on one axis is enough; below it on
    // both, the move is ignored, so a slightly shaky click draws nothing.
    if (qAbs(at.x() - start.x()) < kDragThreshold && qAbs(at.y() - start.y()) < kDragThreshold)
        return;
    // One change event per drag, however many moves follow.
    if (!m_dragPosted) {
        m_dragPosted = true;
        postChange(this);
    }
    const QSize area = areaSize();
    // Points outside the picture are pulled back inside: at a width of 375, x = -5 becomes 1 and x
    // = 380 becomes 374.
    const int x = at.x() <= 0 ? 1 : (at.x() > area.width() ? area.width() - 1 : at.x());
    const int y = at.y() <= 0 ? 1 : (at.y() > area.height() ? area.height() - 1 : at.y());
    {
        std::lock_guard<std::mutex> lock(m_dragLock);
        m_dragEnd = QPoint(x, y);
    }
    m_dragMoved = true;
    repaint();
}

// Gives the dragged rectangle to the first area of the shown rule that is ticked and has none. A
// press without enough movement adds nothing, and in each case the drag state is reset.
void OSCPage::mouseReleased(QPoint)
{
    const int rule = m_ruleNumber->currentIndex();
    if (m_dragArmed.load() && m_dragMoved && rule >= 0 && rule < kRules) {
        QPoint from, to;
        {
            std::lock_guard<std::mutex> lock(m_dragLock);
            from = m_dragStart;
            to = m_dragEnd;
        }
        std::lock_guard<std::mutex> lock(m_areaLock);
        // With ticks 1011 and rectangles 0001, a = 0 is taken and a = 1 is open, so area 2 gets
        // the rectangle.
        for (int a = 0; a < kAreas; ++a) {
            const uint8_t bit = uint8_t(1u << a);
            if ((m_presence[size_t(rule)] & bit) || !(m_masks[size_t(rule)] & bit))
                continue;
            const int entry = kAreas * rule + a;
            // Stored with left and top the smaller values whatever the drag direction: from (200,
            // 150) to (50, 40) gives 50, 40, 200, 150. The hit test in mousePressed depends on
            // this order.
            m_rects[size_t(entry)] = OscAreaRect{qMin(from.x(), to.x()), qMin(from.y(), to.y()), qMax(from.x(), to.x()),
                                                 qMax(from.y(), to.y())};
            // Without device values storeRules converts the new rectangle instead of sending old
            // coordinates back.
            m_deviceEntries[size_t(entry)].reset();
            m_presence[size_t(rule)] |= bit;
            break;
        }
    }
    m_dragArmed.store(false);
    m_dragMoved = false;
    m_dragPosted = false;
}

// Saves the ticks of the rule being left into the channel's record, loads those of the new rule,
// and then shows its switch, type and scene from the bit sets.
void OSCPage::OnComboRuleNumberChanged(int rule)
{
    if (rule < 0 || rule >= kRules)
        return;
    const int c = channelBox()->currentIndex();
    const bool held = c >= 0 && c < recordCount();
    if (held) {
        QByteArray &r = m_records[c];
        // m_rule still names the rule being left, and the boxes still show its ticks; both must be
        // read before the next line reloads the boxes.
        r[kMasks + m_rule] = char(areaChecks());
        setAreaChecks(ChannelParams::byteAt(r, kMasks + rule));
    }
    {
        std::lock_guard<std::mutex> lock(m_areaLock);
        if (held)
            for (int g = 0; g < kAllRules; ++g)
                m_masks[size_t(g)] = ChannelParams::byteAt(m_records.at(c), kMasks + g);
        // Every rectangle of the rule now shown is selected, so Clear takes them all.
        m_selection.fill(0);
        m_selection[size_t(rule)] = m_presence[size_t(rule)];
    }
    // Must come before the combo boxes are set: their slots then write the new rule's own values
    // back to it. With switches 0100 and rule 2, the index becomes 1 and bit 2 is set again,
    // unchanged.
    m_rule = rule;
    m_ruleSwitch->setCurrentIndex((m_switches >> rule) & 1);
    m_ruleType->setCurrentIndex((m_types >> rule) & 1);
    m_scene->setCurrentIndex((m_scenes >> rule) & 1);
}

void OSCPage::OnComboRuleSwitchChanged(int value)
{
    // Qt reports -1 when a combo box loses its current item, for example when it is cleared; that
    // is not a choice to store.
    if (value < 0)
        return;
    m_switches = withBit(m_switches, m_rule, value != 0);
    // Switching a rule off only locks its type and scene; their bits are kept for when it is
    // switched on again.
    m_ruleType->setEnabled(value != 0);
    m_scene->setEnabled(value != 0);
}

void OSCPage::OnComboRuleTypeChanged(int value)
{
    if (value >= 0)
        m_types = withBit(m_types, m_rule, value != 0);
}

void OSCPage::OnComboSceneChanged(int value)
{
    if (value >= 0)
        m_scenes = withBit(m_scenes, m_rule, value != 0);
}

// Makes the new ticks count at once for painting and for dragging. The record gets them later,
// from storeRules or when another rule is chosen.
void OSCPage::onAreaClicked()
{
    const uint8_t checks = areaChecks();
    std::lock_guard<std::mutex> lock(m_areaLock);
    m_masks[size_t(m_rule)] = checks;
}

// Deletes the selected rectangles of all rules, including those selected by a click while another
// rule is shown. The area ticks stay, so a cleared area is open for a new drag.
void OSCPage::OnClickBtnClear()
{
    std::lock_guard<std::mutex> lock(m_areaLock);
    for (int g = 0; g < kAllRules; ++g) {
        for (int a = 0; a < kAreas; ++a) {
            const uint8_t bit = uint8_t(1u << a);
            if (!(m_presence[size_t(g)] & bit) || !(m_selection[size_t(g)] & bit))
                continue;
            m_rects[size_t(kAreas * g + a)] = OscAreaRect{};
            // The device values go with the rectangle, so a later drag into this area cannot be
            // saved with the old coordinates.
            m_deviceEntries[size_t(kAreas * g + a)].reset();
            m_presence[size_t(g)] &= uint8_t(~bit);
            m_selection[size_t(g)] &= uint8_t(~bit);
        }
    }
}
