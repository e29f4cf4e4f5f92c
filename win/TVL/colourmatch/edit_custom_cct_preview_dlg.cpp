/*
 * Shows the colour-matching preview as a modal dialog: a picture, a colour guide bar with its
 * labels, and the controls that choose the picture. ShowPreview stores the image paths and runs
 * the dialog, and showEvent builds state_ from them and the remembered choices. The handlers pass
 * each choice to state_ and then draw the file it names as the shown image. A picture that cannot
 * be loaded sets closeRequested_, which the calling handler turns into a close. CloseRemembering
 * keeps the choices for the next showing, while reject drops them.
 */
#include "win/TVL/colourmatch/edit_custom_cct_preview_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/foundation/app_log.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "platform/atomic_file.h"
#include "win/TVL/colourmatch/cct_dialog_parts.h"
#include "win/TVL/shell/shell_texts.h"

#define PREVIEW_LOG(...) \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctPreviewDlg", __LINE__, 0, nullptr, nullptr, __VA_ARGS__)

namespace {

constexpr uint32_t kSaveFilter[] = {IDS_ECC_CCT_PREVIEW_SAVE_FILTER, 0};
// Eight classes have nine borders, counting both ends of the bar, hence nine labels.
constexpr uint32_t kGuideLabelTexts[9] = {5227, 5228, 5229, 5230, 5231, 5232, 5233, 5234, 5235};
// The colour-difference classes of the difference image, smallest first.
constexpr QRgb kDifferenceColours[8] = {qRgb(255, 255, 255), qRgb(186, 227, 249), qRgb(121, 203, 232),
                                        qRgb(0, 116, 189),   qRgb(239, 234, 47),  qRgb(243, 149, 24),
                                        qRgb(232, 52, 24),   qRgb(89, 38, 63)};

}  // namespace

// The picture frame: the shown image fitted with its aspect kept.
class CctImageFrame : public QWidget {
public:
    explicit CctImageFrame(QWidget* parent) : QWidget(parent)
    {
        setObjectName("static5213");
        setMinimumSize(420, 320);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    void SetImage(const QImage& image)
    {
        image_ = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        if (image_.isNull()) return;
        // The fit is worked out at each paint from the current widget size, so resizing needs no
        // handling of its own.
        const CctRect fit = CctFitRect(image_.width(), image_.height(), width(), height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(fit.x, fit.y, fit.width, fit.height), image_);
    }

private:
    QImage image_;
};

// The colour guide bar: the eight difference classes, in colour in the
// difference mode (bar 518) and greyed in the fill mode (bar 519).
class CctGuideBar : public QWidget {
public:
    explicit CctGuideBar(QWidget* parent) : QWidget(parent)
    {
        setObjectName("static5206");
        setMinimumHeight(18);
    }
    void SetBar(uint32_t bar)
    {
        bar_ = bar;
        update();
    }
    uint32_t Bar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int n = 8;
        for (int i = 0; i < n; ++i) {
            // Both edges come from the same formula, so neighbouring bands meet without a gap
            // whatever the width. At a width of 100 the bands start at 0, 12, 25, 37, 50, 62, 75
            // and 87, and the last one ends at 100.
            const int left = width() * i / n;
            const int right = width() * (i + 1) / n;
            QColor colour = QColor::fromRgb(kDifferenceColours[i]);
            if (bar_ != kCctGuideBarDifference) {
                const int grey = qGray(colour.rgb());
                colour = QColor(grey, grey, grey).lighter(115);
            }
            painter.fillRect(QRect(left, 0, right - left, height()), colour);
        }
        painter.setPen(palette().color(QPalette::Mid));
        // With a one-pixel pen drawRect reaches one pixel beyond the given width and height, so
        // the rectangle is reduced to keep the right and bottom lines visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    uint32_t bar_ = kCctGuideBarFill;
};

CEditCustomCctPreviewDlg::CEditCustomCctPreviewDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CEditCustomCctPreviewDlg");
    setWindowTitle(UiText(51700));

    frame_ = new CctImageFrame(this);
    guide_ = new CctGuideBar(this);
    auto* labels = new QGridLayout;
    labels->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < guideLabels_.size(); ++i) {
        guideLabels_[i] = new QLabel(UiText(kGuideLabelTexts[i]), this);
        guideLabels_[i]->setObjectName(QString("static%1").arg(kGuideLabelTexts[i]));
        // Label i stands at the border between class i - 1 and class i.
        const Qt::Alignment align = i == 0 ? Qt::AlignLeft : (i == 8 ? Qt::AlignRight : Qt::AlignHCenter);
        // Each class is two grid columns wide, so a label spanning the columns on both sides of a
        // border is centred on it. Label 3 takes columns 5 and 6, where class 2 ends and class 3
        // begins. Labels 0 and 8 have only one side and take columns 0 and 15.
        labels->addWidget(guideLabels_[i], 0, static_cast<int>(i == 0 ? 0 : 2 * i - 1), 1, i == 0 || i == 8 ? 1 : 2,
                          align);
    }
    for (int c = 0; c < 16; ++c) labels->setColumnStretch(c, 1);

    fillMode_ = new QRadioButton(UiText(51701), this);
    fillMode_->setObjectName("radio5215");
    differenceMode_ = new QRadioButton(UiText(51702), this);
    differenceMode_->setObjectName("radio5218");
    fillList_ = new QComboBox(this);
    fillList_->setObjectName("combo5216");
    unadjusted_ = new QCheckBox(UiText(51703), this);
    unadjusted_->setObjectName("check5214");
    save_ = new QPushButton(UiText(51704), this);
    save_->setObjectName("button5237");
    auto* close = new QPushButton(UiText(51705), this);
    close->setObjectName("button5238");
    close->setDefault(true);

    auto* controls = new QGridLayout;
    controls->addWidget(fillMode_, 0, 0);
    controls->addWidget(fillList_, 0, 1);
    controls->addWidget(differenceMode_, 1, 0);
    controls->addWidget(unadjusted_, 2, 0, 1, 2);
    controls->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame_, 1);
    layout->addWidget(guide_);
    layout->addLayout(labels);
    layout->addLayout(controls);
    layout->addLayout(buttons);

    // currentIndexChanged also fires when code changes the list, which is why Initialise blocks it
    // while filling. The clicked signals below do not fire on setChecked, so code that sets those
    // buttons has to call the handler itself.
    connect(fillList_, &QComboBox::currentIndexChanged, this, [this] { SelectFillColor(); });
    for (QRadioButton* mode : {fillMode_, differenceMode_}) {
        connect(mode, &QRadioButton::clicked, this, [this] { Refresh(); });
    }
    connect(unadjusted_, &QCheckBox::clicked, this, [this] { OnUnadjustedClicked(); });
    connect(save_, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(close, &QPushButton::clicked, this, [this] { CloseRemembering(); });
}

CEditCustomCctPreviewDlg::~CEditCustomCctPreviewDlg() = default;

int CEditCustomCctPreviewDlg::ShowPreview(const PreviewImagePaths& images)
{
    // The presenter lives only for this call, which is enough because exec returns after the
    // dialog has closed. The images must be stored before exec, as showEvent reads them.
    CEditCustomCctPreviewPresenter presenter(this);
    SetPreviewImages(images);
    return exec();
}

void CEditCustomCctPreviewDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Initialise();
}

// Escape and the close button of the title bar arrive here through QDialog. Without state_ the
// handlers that check it return at once.
void CEditCustomCctPreviewDlg::reject()
{
    // Closed without the close button: the earlier choices stay.
    state_.reset();
    QDialog::reject();
}

void CEditCustomCctPreviewDlg::RestoreState()
{
    const QSignalBlocker quietFill(fillMode_);
    const QSignalBlocker quietDifference(differenceMode_);
    // Restores the mode alone; Initialise puts back the fill colour and the unadjusted box.
    fillMode_->setChecked(!remembered_.differenceMode);
    differenceMode_->setChecked(remembered_.differenceMode);
}

void CEditCustomCctPreviewDlg::Initialise()
{
    closeRequested_ = false;
    initialising_ = true;
    // Built anew for each showing and before anything below, since the handlers do nothing without
    // it.
    state_.emplace(images_, remembered_);
    fillList_->setEnabled(true);
    if (presenter_ != nullptr) presenter_->Init();

    {
        // Clearing the list and adding its first entry both change the current index, which would
        // run SelectFillColor on a half-filled list.
        const QSignalBlocker quiet(fillList_);
        fillList_->clear();
        for (const uint32_t id : kCctFillColourStrings) {
            std::string text = LoadUiString(id);
            if (text.empty()) PREVIEW_LOG("fail LoadStringId");
            fillList_->addItem(QString::fromStdString(text));
        }
        fillList_->setCurrentIndex(remembered_.fillColour);
    }
    {
        const QSignalBlocker quiet(unadjusted_);
        // The box starts off even if it is remembered as ticked, because SelectFillColor returns
        // before drawing when it is ticked. The remembered value follows at the end.
        unadjusted_->setChecked(false);
    }
    state_->SetUnadjusted(false);
    SelectFillColor();
    // SelectFillColor leaves the close to this place while initialising_ is set. CloseRemembering
    // then queues it, and the remaining steps are skipped.
    if (closeRequested_) {
        CloseRemembering();
        initialising_ = false;
        return;
    }
    lastDifferenceMode_ = remembered_.differenceMode;
    EnableGuideLabels(remembered_.differenceMode);
    fillList_->setEnabled(!remembered_.differenceMode);
    Refresh();
    // Refresh has already called CloseRemembering and so queued the close; all that is left is to
    // stop here.
    if (closeRequested_) {
        initialising_ = false;
        return;
    }
    {
        const QSignalBlocker quiet(unadjusted_);
        unadjusted_->setChecked(remembered_.unadjusted);
    }
    // setChecked does not emit clicked, so the handler is called by hand. initialising_ is still
    // set, so a picture that fails to load here also gets a queued close.
    OnUnadjustedClicked();
    initialising_ = false;
}

void CEditCustomCctPreviewDlg::Refresh()
{
    if (!state_) return;
    const bool difference = differenceMode_->isChecked();
    if (difference != lastDifferenceMode_) fillList_->setEnabled(!difference);
    state_->SetDifferenceMode(difference);
    SelectShownImage(!difference);
    // While the box is ticked, a change of mode moves only the bar and its labels; the picture
    // stays.
    if (unadjusted_->isChecked()) {
        DrawColorGuide();
    } else {
        DrawShownImage();
    }
    lastDifferenceMode_ = difference;
    if (closeRequested_) CloseRemembering();
}

void CEditCustomCctPreviewDlg::SelectFillColor()
{
    if (!state_) return;
    const int entry = fillList_->currentIndex();
    if (!state_->SelectFillColour(entry)) {
        PREVIEW_LOG("fail NotSupportColor");
        ShowErrorMessage(static_cast<WindowHandle>(this), 1329);
        return;
    }
    // Picking a colour puts the state into fill mode whatever the radio buttons say. In Initialise
    // the Refresh that follows sets the mode from the buttons again.
    SelectShownImage(true);
    // The chosen colour is already kept in state_, so it shows once the box is cleared and Refresh
    // draws again.
    if (unadjusted_->isChecked()) return;
    DrawShownImage();
    if (closeRequested_ && !initialising_) CloseRemembering();
}

void CEditCustomCctPreviewDlg::SelectShownImage(bool fillMode)
{
    if (state_) state_->SetDifferenceMode(!fillMode);
}

void CEditCustomCctPreviewDlg::DrawShownImage()
{
    if (!state_) return;
    const std::string& path = state_->ShownImage();
    QImage image;
    if (path.empty() || !image.load(QString::fromStdString(path))) {
        PREVIEW_LOG("fail CreateOutImage");
        ShowCctError(this, CctMessageText{IDS_ECC_CCT_MSG_ERR_PREVIEW_IMAGE}, MB_OK);
        // Only a flag is set, because the callers still have work to do after drawing; each checks
        // it at its end. The frame keeps its earlier picture.
        closeRequested_ = true;
        return;
    }
    frame_->SetImage(image);
    DrawColorGuide();
}

void CEditCustomCctPreviewDlg::DrawColorGuide()
{
    if (fillMode_->isChecked()) {
        guide_->SetBar(kCctGuideBarFill);
    } else if (differenceMode_->isChecked()) {
        guide_->SetBar(kCctGuideBarDifference);
    } else {
        PREVIEW_LOG("fail ErrUnexpected");
        return;
    }
    EnableGuideLabels(differenceMode_->isChecked());
}

void CEditCustomCctPreviewDlg::EnableGuideLabels(bool enable)
{
    for (QLabel* label : guideLabels_) label->setEnabled(enable);
}

void CEditCustomCctPreviewDlg::OnUnadjustedClicked()
{
    if (!state_) return;
    if (!unadjusted_->isChecked()) {
        save_->setEnabled(true);
        state_->SetUnadjusted(false);
        // state_ has to leave the unadjusted view first, since Refresh draws whatever image the
        // state names at that moment.
        Refresh();
        return;
    }
    // Saving is off while the unadjusted picture is shown, as OnSave would copy the file that is
    // being shown.
    save_->setEnabled(false);
    state_->SetUnadjusted(true);
    DrawShownImage();
    if (closeRequested_) CloseRemembering();
}

void CEditCustomCctPreviewDlg::OnSave()
{
    if (!state_) return;
    std::string chosen;
    if (ShowFileDialog(FileKind::Image, false, "bmp", kSaveFilter, {}, static_cast<WindowHandle>(this), chosen,
                       std::string("Preview.bmp")) != IDOK) {
        return;
    }
    // Written beside the chosen file and renamed over it, as every save is:
    // a failed copy leaves the user's old file whole.
    if (!platform::CopyFileAtomically(state_->ShownImage(), chosen)) {
        PREVIEW_LOG("fail SaveOutImage");
        ShowCctError(this, CctMessageText{IDS_ECC_CCT_MSG_ERR_SAVE_PREVIEW}, MB_OK);
    }
}

void CEditCustomCctPreviewDlg::CloseRemembering()
{
    // While the dialog is being shown its modal loop has not started yet:
    // the close waits for it.
    if (initialising_) {
        QMetaObject::invokeMethod(this, [this] { CloseRemembering(); }, Qt::QueuedConnection);
        // Cleared so that the queued call passes this check and really closes, instead of queueing
        // itself again.
        initialising_ = false;
        return;
    }
    // Without state_ the dialog was already dismissed, for instance by reject before a queued
    // close ran, and the remembered choices must stay as they are.
    if (state_) {
        // An empty selection has index -1, which is stored as 0 so that the next showing starts on
        // a real entry.
        remembered_.fillColour = fillList_->currentIndex() < 0 ? 0 : fillList_->currentIndex();
        remembered_.differenceMode = differenceMode_->isChecked();
        remembered_.unadjusted = unadjusted_->isChecked();
    }
    closeRequested_ = false;
    state_.reset();
    done(QDialog::Accepted);
}
