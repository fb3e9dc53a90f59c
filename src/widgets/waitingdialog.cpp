/*
 * Puts together a small dark box with an animated picture, a caption and a close button, and
 * starts the animation at the end of construction, so the box is already running when its owner
 * shows it. startMovie, stopMovie and the destructor share m_stopped, which records whether the
 * animation still has to be stopped. A click on the close button first tells the owner through
 * canselProcessReq, then stops the picture and closes the box, which also frees it.
 */
#include "waitingdialog.h"

#include "dialog_base.h"

#include "common/model_servicelocator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The constructor's mask is cut to these two values as well, so a box stretched towards its 140 x
// 95 maximum still shows nothing beyond 130 x 89.
constexpr int kWidth = 130;
constexpr int kHeight = 89;
constexpr int kRoundness = 4;
// Alpha 204 of 255 is 80 % opaque. What lies beneath shines through only because the constructor
// sets WA_TranslucentBackground.
const QColor kBackground(85, 85, 85, 204);

QSpacerItem *spacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}
} // namespace

WaitingDialog::WaitingDialog(QWidget *parent, bool hideCloseButton)
    : QDialog(parent)
    , m_closeBtn(new QToolButton(this))
    , m_image(new QLabel(this))
    , m_label(new QLabel(this))
{
    m_stopped = true;
    setObjectName(QStringLiteral("WaitingDialog"));
    resize(kWidth, kHeight);
    setMaximumSize(140, 95);

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(4, 4, 4, 4);

    auto *row3 = new QHBoxLayout;
    row3->setObjectName(QStringLiteral("horizontalLayout_3"));
    row3->addSpacerItem(spacer());
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    row3->addWidget(m_closeBtn);
    verticalLayout->addLayout(row3);

    auto *row1 = new QHBoxLayout;
    row1->setObjectName(QStringLiteral("horizontalLayout"));
    row1->setContentsMargins(0, 0, 0, 0);
    row1->addSpacerItem(spacer());
    m_image->setObjectName(QStringLiteral("image"));
    m_image->setAlignment(Qt::AlignCenter);
    row1->addWidget(m_image);
    row1->addSpacerItem(spacer());
    verticalLayout->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    row2->setObjectName(QStringLiteral("horizontalLayout_2"));
    row2->setSpacing(0);
    row2->setContentsMargins(0, 0, row2->contentsMargins().right(), row2->contentsMargins().bottom());
    row2->addSpacerItem(spacer());
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setStyleSheet(QStringLiteral(
        "color: rgb(228, 228, 228); font-weight: 75; font-size: 11pt; font-family: \"DejaVu Sans\";"));
    row2->addWidget(m_label);
    row2->addSpacerItem(spacer());
    verticalLayout->addLayout(row2);

    m_closeBtn->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("dialog-closebutton"))));
    connect(m_closeBtn, &QToolButton::clicked, this, &WaitingDialog::on_closeBtn_clicked);
    // Closing frees the object, so it has to be created with new, and a pointer to it must not be
    // used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Dialog_Base::frameFlags(true));
    setAttribute(Qt::WA_TranslucentBackground);
    if (hideCloseButton)
        m_closeBtn->hide();

    m_movie = new QMovie(QStringLiteral(":/icons/res/gray1/loading.gif"), QByteArray(), this);
    m_image->setMovie(m_movie);
    m_label->setText(tr("Loading"));

    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, kWidth, kHeight), kRoundness, kRoundness);
    // A region holds whole pixels, so the polygon is rounded to integers and the corners are cut
    // in steps, not smoothed.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));

    startMovie();
}

WaitingDialog::~WaitingDialog()
{
    // m_movie is a child of the box, and Qt deletes children only after this body has run, so the
    // pointer is still valid here.
    stopMovie();
}

void WaitingDialog::startMovie()
{
    m_movie->start();
    m_stopped = false;
}

void WaitingDialog::stopMovie()
{
    if (!m_stopped)
        m_movie->stop();
    m_stopped = true;
}

void WaitingDialog::on_closeBtn_clicked()
{
    // Emitted before the close, so a directly connected slot still finds the box open. The
    // deletion that close() brings is deferred to the event loop, which lets this slot return
    // normally.
    emit canselProcessReq();
    stopMovie();
    close();
}

void WaitingDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}
