/*
 * Builds rows of slider and spin box and keeps the two controls of a row equal. An operator's
 * change ends at the slider, whose signal raises refreshRgbRequest; the owner can then read the
 * bytes with getValues. Values from the device come in through setValues, which blocks signals so
 * that loading them does not raise a request. The slider holds the value that counts: getValues
 * and maximum read nothing else. The target pane must be set before setValues, because the range
 * follows the kind of that pane's device.
 */
#include "previewrgbpanel.h"

#include "previewvideoframe.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/session/zkdevice.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kFlagSharpness = 9;
constexpr int kTextLabel = 412;
constexpr int kTextApplyTip = 413;
constexpr int kTextApply = 414;
constexpr int kTextDefaultTip = 415;
constexpr int kTextDefault = 416;

struct RowSpec
{
    const char *icon;
    int iconTip;   // 0: none
    int sliderTip; // 0: none
};

// Indexed by PreviewRgbPanel::Row, so the order here must match the enum.
constexpr RowSpec kRows[PreviewRgbPanel::RowCount] = {
    {"rgb-color", 404, 405},
    {"rgb-brightness", 406, 407},
    {"rgb-contrast", 408, 409},
    {"rgb-saturation", 410, 411},
    {"rgb-brightness", 0, 0},
};

// The channel's own device wins; the group's device is used only when the channel has none. Null
// when the pane, its channel or both devices are missing.
const ZKDevice *deviceOfPane(const PreviewVideoFrame *pane)
{
    ZKGroupChannel *channel = pane ? pane->channel() : nullptr;
    if (!channel)
        return nullptr;
    if (ZKDevice *d = channel->device())
        return d;
    ZKGroupDevice *gd = channel->groupDevice();
    return gd ? gd->device() : nullptr;
}

} // namespace

PreviewRgbPanel::PreviewRgbPanel(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    resize(253, 205);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 5, 6, 5);
    outer->setSpacing(3);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    outer->addLayout(grid);
    const bool sharpness = AppConfig::editionFlag(kFlagSharpness);
    for (int r = 0; r < RowCount; ++r) {
        auto *icon = new QToolButton(this);
        icon->setObjectName(QStringLiteral("rgbIconButton"));
        icon->setFixedSize(20, 20);
        icon->setIcon(QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(kRows[r].icon))));
        auto *slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("rgbSlider"));
        slider->setFixedHeight(20);
        slider->setRange(0, kFormMaximum);
        auto *spin = new QSpinBox(this);
        spin->setFixedSize(42, 20);
        spin->setRange(0, kFormMaximum);
        if (kRows[r].iconTip)
            icon->setToolTip(uiText(kRows[r].iconTip));
        if (kRows[r].sliderTip)
            slider->setToolTip(uiText(kRows[r].sliderTip));
        grid->addWidget(icon, r, 0);
        grid->addWidget(slider, r, 1);
        grid->addWidget(spin, r, 2);
        // The two connections do not loop, because setValue emits only on a change: typing 30
        // moves the slider to 30, whose call back to the spin box changes nothing, so one request
        // goes out.
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
        // A moved slider sends the new values at once.
        connect(slider, &QSlider::valueChanged, this, &PreviewRgbPanel::refreshRgbRequest);
        // The hidden controls still exist and are stored, so setValues and getValues carry the
        // sharpness through unchanged within the range.
        if (r == Sharpness && !sharpness) {
            icon->hide();
            slider->hide();
            spin->hide();
        }
        m_icons[r] = icon;
        m_sliders[r] = slider;
        m_spins[r] = spin;
    }
    m_info = new QLabel(uiText(kTextLabel), this);
    m_info->setObjectName(QStringLiteral("rgbInfoLabel"));
    outer->addWidget(m_info);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addSpacing(40);
    m_apply = new QPushButton(uiText(kTextApply), this);
    m_apply->setObjectName(QStringLiteral("pushbutton"));
    m_apply->setFixedHeight(22);
    m_apply->setToolTip(uiText(kTextApplyTip));
    m_apply->hide();
    buttons->addWidget(m_apply);
    buttons->addSpacing(20);
    m_default = new QPushButton(uiText(kTextDefault), this);
    m_default->setObjectName(QStringLiteral("pushbutton"));
    m_default->setFixedHeight(22);
    m_default->setToolTip(uiText(kTextDefaultTip));
    buttons->addWidget(m_default);
    outer->addLayout(buttons);

    connect(m_apply, &QPushButton::clicked, this, &PreviewRgbPanel::refreshRgbRequest);
    connect(m_default, &QPushButton::clicked, this, &PreviewRgbPanel::resetRgbRequest);
}

void PreviewRgbPanel::getValues(uint8_t *colour, uint8_t *brightness, uint8_t *contrast, uint8_t *saturation,
                                uint8_t *sharpness) const
{
    // Same order as Row. A caller passes null for a value it does not want.
    uint8_t *out[RowCount] = {colour, brightness, contrast, saturation, sharpness};
    for (int r = 0; r < RowCount; ++r)
        if (out[r])
            *out[r] = uint8_t(m_sliders[r]->value());
}

// The range code matters only for kind 6: code 1 gives 255, code 0 gives 63, code 2 gives 100.
int PreviewRgbPanel::maximumFor(int deviceKind, int rangeCode)
{
    switch (deviceKind) {
    case 6:
        return rangeCode == 1 ? 255 : rangeCode == 0 ? 63 : 100;
    case 3:
        return 255;
    case 0:
        return 63;
    default:
        return -1;
    }
}

int PreviewRgbPanel::maximum() const
{
    return m_sliders[Colour]->maximum();
}

void PreviewRgbPanel::setMaximum(int maximum)
{
    for (int r = 0; r < RowCount; ++r) {
        // Lowering the maximum clamps the value, say from 200 to 63; unblocked, that would raise a
        // request nobody made.
        const QSignalBlocker a(m_sliders[r]), b(m_spins[r]);
        m_sliders[r]->setMaximum(maximum);
        m_spins[r]->setMaximum(maximum);
    }
}

void PreviewRgbPanel::setValues(uint8_t colour, uint8_t brightness, uint8_t contrast, uint8_t saturation,
                                uint8_t sharpness, int rangeCode)
{
    // The range goes first: 200 set while the maximum is still 63 would be cut to 63. Without a
    // device or a known kind the present range stays.
    if (const ZKDevice *device = deviceOfPane(m_target)) {
        const int max = maximumFor(device->kind, rangeCode);
        if (max > 0)
            setMaximum(max);
    }
    const uint8_t values[RowCount] = {colour, brightness, contrast, saturation, sharpness};
    for (int r = 0; r < RowCount; ++r) {
        const QSignalBlocker a(m_sliders[r]), b(m_spins[r]);
        m_sliders[r]->setValue(values[r]);
        // Taken from the slider, not from values, so both show the clamped number.
        m_spins[r]->setValue(m_sliders[r]->value());
    }
}

void PreviewRgbPanel::setInfoText(const QString &text)
{
    m_info->setText(text);
    // Paints at once, so the text shows even if the caller then keeps the GUI thread busy.
    m_info->repaint();
}

QString PreviewRgbPanel::infoText() const
{
    return m_info->text();
}
