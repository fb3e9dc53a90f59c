/*
 * Shows a download percentage on a bar with a Cancel button below it. The owner pushes values in
 * through setProgress, and the button only emits doneRequest, so stopping the download is left to
 * the receiver.
 */
#include "cappupdateprogress.h"

#include "common/uitexttable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
constexpr int kTextDownloading = 1667;
constexpr int kTextCancel = 1496;
}

CAppUpdateProgress::CAppUpdateProgress(QWidget *parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("CAppUpdateProgress"));
    resize(400, 102);
    setMinimumSize(400, 100);
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(uiText(kTextDownloading), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    auto *row = new QHBoxLayout;
    // The expanding spacer takes the spare width and keeps the button at the right edge.
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pushButton = new QPushButton(uiText(kTextCancel), this);
    m_pushButton->setObjectName(QStringLiteral("pushButton"));
    m_pushButton->setMinimumWidth(80);
    row->addWidget(m_pushButton);
    layout->addWidget(m_label);
    layout->addWidget(m_progressBar);
    layout->addLayout(row);
    connect(m_pushButton, &QPushButton::clicked, this, &CAppUpdateProgress::OnClickCancel);
}

void CAppUpdateProgress::setProgress(int percent)
{
    // QProgressBar ignores a value outside its range and would keep the old one, so 130 is shown
    // as 100 and -5 as 0.
    m_progressBar->setValue(qBound(0, percent, 100));
}

int CAppUpdateProgress::progress() const
{
    // Reads back the clamped value, not the number passed in.
    return m_progressBar->value();
}

void CAppUpdateProgress::OnClickCancel()
{
    emit doneRequest(ResultCancel, nullptr);
}
