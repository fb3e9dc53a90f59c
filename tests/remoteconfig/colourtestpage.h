#pragma once
// A configuration page built on the page base for the end-to-end test: per-channel picture
// colours (parameter 508, one 16-byte record per channel) with a channel list, a brightness
// slider and a Copy button that opens the copy-to-channels pop-up.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/paramdlg.h"

#include <QMap>
#include <QSet>

class ColourTestPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kParamColour = 508;
    static constexpr int kRecordSize = 16;
    static constexpr int kSelectorOffset = 4;
    static constexpr int kBrightnessOffset = 8;
    static constexpr int kPageIndex = 5;

    explicit ColourTestPage(QWidget *parent);
    ~ColourTestPage() override;

    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;
    void initPage() override;

    ComboBox *channels = nullptr;
    Slider *brightness = nullptr;
    PushButton *copyButton = nullptr;
    CopyWidget *copyWidget = nullptr;
    QMap<int, QByteArray> records; // by channel
    QSet<int> dirty;

    int brightnessOf(int channel) const;
    void openCopy();
    void copyAccepted();

protected:
    void customEvent(QEvent *event) override;

private:
    static void takeRecord(const char *data, int length, intptr_t self);
    int queryRecords(bool defaults);
    int currentChannel() const;
    void showChannel();
    void storeBrightness();
};
