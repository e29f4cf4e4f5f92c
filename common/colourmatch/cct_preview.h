#pragma once

// What the colour-matching preview shows: which of step 4's images, which
// guide bar, which controls are usable, and how an image fits its frame.

#include <array>
#include <cstdint>
#include <string>

inline constexpr uint32_t kCctFillColourStrings[7] = {5219, 5220, 5221, 5222, 5223, 5224, 5225};
inline constexpr uint32_t kCctGuideBarDifference = 518;
inline constexpr uint32_t kCctGuideBarFill = 519;
inline constexpr uint32_t IDS_ECC_CCT_MSG_ERR_PREVIEW_IMAGE = 5245;
inline constexpr uint32_t IDS_ECC_CCT_MSG_ERR_SAVE_PREVIEW = 5246;
inline constexpr uint32_t IDS_ECC_CCT_PREVIEW_SAVE_FILTER = 5240;

// Step 4's images: unadjusted, seven fill images, colour difference, the
// resized input (not shown).
struct PreviewImagePaths {
    std::array<std::string, 10> paths;
    const std::string& Unadjusted() const { return paths[0]; }
    const std::string& Fill(int entry) const { return paths[1 + static_cast<size_t>(entry)]; }
    const std::string& Difference() const { return paths[8]; }
};

struct CctRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const CctRect&) const = default;
};

// An image of w x h drawn into a frame of W x H, aspect kept: a portrait
// image at full height centred across, any other at full width centred
// down. An empty image gives an empty rectangle.
CctRect CctFitRect(int imageWidth, int imageHeight, int frameWidth, int frameHeight);

// The choices the preview remembers from one closing to the next opening.
struct CctPreviewChoices {
    int fillColour = 0;
    bool differenceMode = false;
    bool unadjusted = false;
};

class CEditCustomCctPreviewPresenter;

class IEditCustomCctPreviewView {
public:
    virtual ~IEditCustomCctPreviewView() = default;
    virtual void Refresh() = 0;
    virtual void SetPresenter(CEditCustomCctPreviewPresenter* presenter) = 0;
    virtual void SetPreviewImages(const PreviewImagePaths& images) = 0;
    virtual void DrawColorGuide() = 0;
    virtual void EnableGuideLabels(bool enable) = 0;
    virtual void SelectFillColor() = 0;
    virtual void SelectShownImage(bool fillMode) = 0;
    virtual void RestoreState() = 0;
};

// Binds the preview for one showing; the view keeps the choices.
class CEditCustomCctPreviewPresenter {
public:
    explicit CEditCustomCctPreviewPresenter(IEditCustomCctPreviewView* view) : view_(view)
    {
        if (view_ != nullptr) view_->SetPresenter(this);
    }
    CEditCustomCctPreviewPresenter(const CEditCustomCctPreviewPresenter&) = delete;
    CEditCustomCctPreviewPresenter& operator=(const CEditCustomCctPreviewPresenter&) = delete;
    virtual ~CEditCustomCctPreviewPresenter()
    {
        if (view_ != nullptr) view_->SetPresenter(nullptr);
    }
    virtual void Init()
    {
        if (view_ != nullptr) view_->RestoreState();
    }

private:
    IEditCustomCctPreviewView* view_;
};

// The state of an open preview.
class CctPreviewState {
public:
    CctPreviewState(const PreviewImagePaths& images, const CctPreviewChoices& remembered);

    // False for an entry outside the list (nothing changes).
    bool SelectFillColour(int entry);
    void SetDifferenceMode(bool difference);
    void SetUnadjusted(bool unadjusted);

    const std::string& ShownImage() const;
    uint32_t GuideBar() const { return choices_.differenceMode ? kCctGuideBarDifference : kCctGuideBarFill; }
    bool FillListEnabled() const { return !choices_.differenceMode; }
    bool GuideLabelsEnabled() const { return choices_.differenceMode; }
    bool SaveEnabled() const { return !choices_.unadjusted; }
    // What the next opening starts from, taken when the preview closes.
    const CctPreviewChoices& Choices() const { return choices_; }

private:
    PreviewImagePaths images_;
    CctPreviewChoices choices_;
};
