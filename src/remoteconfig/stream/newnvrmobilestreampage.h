#pragma once
// Mobile-stream page of newer recorders and cameras: the sub-stream page's choices for the
// stream phones watch, plus whether each channel sends it at all.
#include "newnvrsubstreampage.h"

class CheckBox;

class NewNVRMobileStreamPage : public NewNVRSubStreamPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 9;

    explicit NewNVRMobileStreamPage(QWidget *parent = nullptr);

    CheckBox *enableBox() const { return m_enable; }

protected:
    void showSwitch(const QByteArray &record) override;
    void storeSwitch(QByteArray &record) override;

private slots:
    void OnEnableClicked();

private:
    CheckBox *m_enable = nullptr;
};
