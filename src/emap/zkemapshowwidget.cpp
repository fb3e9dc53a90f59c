/*
 * Builds one thumbnail of fixed size, a picture label over a name label, with a border whose
 * colour shows the highlight. The map record is only pointed to and never freed here. refresh
 * redraws the picture, but a changed name must be set on the name label by the caller.
 */
#include "zkemapshowwidget.h"

#include "zkemap.h"
#include "zkpiclable.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
const char kNormalStyle[] = "QFrame#ZKEmapShowWidget{border:3px solid rgb(160,160,181);}";
const char kHighlightStyle[] = "QFrame#ZKEmapShowWidget{border:3px solid rgb(255,85,0);}";
constexpr int kNameHeight = 16;
constexpr int kSpacing = 6;
} // namespace

ZKEmapShowWidget::ZKEmapShowWidget(ZKEmap *map, QWidget *parent)
    : QFrame(parent), m_emap(map)
{
    // The border styles select by this object name; under another name they would match nothing.
    setObjectName(QStringLiteral("ZKEmapShowWidget"));
    m_picLabel = new ZKPicLable(map, this);
    m_picLabel->showPicture(kPictureSize, kPictureSize);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setText(map ? map->Name : QString());
    m_nameLabel->setFixedHeight(kNameHeight);
    m_nameLabel->setStyleSheet(QStringLiteral("border: none;"));
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kSpacing);
    m_layout->addWidget(m_picLabel);
    m_layout->addWidget(m_nameLabel);
    // Picture, spacing and name need 200 + 6 + 16 = 222 of the 236 in height; the two 3-pixel
    // borders take 6 of the remaining 14.
    setFixedSize(kWidth, kHeight);
    setHighlighted(false);
}

ZKEmapShowWidget::~ZKEmapShowWidget()
{
    delete m_picLabel;
    delete m_nameLabel;
}

void ZKEmapShowWidget::setHighlighted(bool on)
{
    m_highlighted = on;
    setStyleSheet(QString::fromLatin1(on ? kHighlightStyle : kNormalStyle));
}

void ZKEmapShowWidget::refresh()
{
    m_picLabel->showPicture(kPictureSize, kPictureSize);
    setFixedSize(kWidth, kHeight);
}
