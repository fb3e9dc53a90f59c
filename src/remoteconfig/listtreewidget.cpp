/*
 * Stacks ten pairs of header button and container in one column, with headers, containers and
 * layouts sharing the same index. The constructor builds everything and hides the groups that are
 * not offered at first; the other methods restyle all pairs or show and hide one. Header clicks
 * are not handled here.
 */
#include "listtreewidget.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"

#include <QIcon>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kHeaderPointSize = 23;
constexpr int kIconSide = 35;
constexpr int kFlagNoCapture = 59;

struct GroupHead
{
    const char *icon;
    int text;
};
constexpr GroupHead kGroupHeads[9] = {
    {"remote_Display", 223}, {"remote_Record", 224},  {"remote_Capture", 2117},
    {"remote_Network", 225}, {"remote_Alarm", 226},   {"remote_Device", 227},
    {"remote_System", 228},  {"remote_Advanced", 229}, {"remote_In_Analysis", 230},
};
} // namespace

ListTreeWidget::ListTreeWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ListTreeWidget"));
    QFont font;
    font.setPointSize(kHeaderPointSize);
    for (int i = 0; i < kGroups; ++i) {
        auto *header = new QPushButton(this);
        header->setFixedHeight(kHeaderHeight);
        auto *container = new QWidget(this);
        // The table has nine entries for ten groups, so the last index must not reach it; that
        // header stays without icon and text.
        if (i < kGroups - 1) {
            header->setIcon(QIcon(Model_ServiceLocator::iconPath(QLatin1String(kGroupHeads[i].icon))));
            header->setText(uiText(kGroupHeads[i].text));
            header->setFont(font);
            // Zero height is the collapsed state: opening a group means giving its container a
            // height.
            container->setFixedHeight(0);
        }
        headers[size_t(i)] = header;
        containers[size_t(i)] = container;
    }
    for (QPushButton *h : headers)
        h->setIconSize(QSize(kIconSide, kIconSide));
    for (int i = 0; i < kGroups; ++i) {
        auto *l = new QVBoxLayout(containers[size_t(i)]);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        layouts[size_t(i)] = l;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kGroups; ++i) {
        layout->addWidget(headers[size_t(i)]);
        layout->addWidget(containers[size_t(i)]);
    }
    // Takes up the spare height, so collapsed groups stay together at the top.
    layout->addStretch();
    for (QPushButton *h : headers) {
        h->setCheckable(true);
        h->setObjectName(QStringLiteral("treeList"));
    }
    const AppConfig *config = AppConfig::instance();
    if (config && config->flag(kFlagNoCapture))
        setGroupVisible(kCaptureGroup, false);
    // The last two groups stay hidden until setGroupVisible shows them.
    setGroupVisible(8, false);
    setGroupVisible(9, false);
}

void ListTreeWidget::setHeaderFont(const QFont &font)
{
    for (QPushButton *h : headers)
        h->setFont(font);
}

void ListTreeWidget::setHeaderIconSize(const QSize &size)
{
    for (QPushButton *h : headers)
        h->setIconSize(size);
}

void ListTreeWidget::setContainerObjectName(const QString &name)
{
    for (QWidget *c : containers)
        c->setObjectName(name);
}

// Header and container change together, so no container is left without its header. A negative
// index turns into a large unsigned number and is refused by the same test.
void ListTreeWidget::setGroupVisible(unsigned index, bool visible)
{
    if (index >= unsigned(kGroups))
        return;
    headers[index]->setVisible(visible);
    containers[index]->setVisible(visible);
}

void ListTreeWidget::setDeviceModel(uint8_t model)
{
    m_model = model;
    // This can hide the capture group but does not bring it back: a later call with another model
    // leaves it hidden.
    if (model == kModelWithoutCapture)
        setGroupVisible(kCaptureGroup, false);
}
