/*
 * Fits an image into a frame with its aspect kept and holds the choices of an open preview.
 * Unadjusted wins over difference mode, and difference mode over the fill colour.
 */
#include "common/colourmatch/cct_preview.h"

CctRect CctFitRect(int w, int h, int W, int H)
{
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return {};
    if (w < h) {
        // A 100 x 200 image in a 400 x 300 frame is 300 / 200 * 100 = 150 wide, at x = 125.
        const int drawn = static_cast<int>(static_cast<double>(H) / h * w);
        return {(W - drawn) / 2, 0, drawn, H};
    }
    const int drawn = static_cast<int>(static_cast<double>(W) / w * h);
    return {0, (H - drawn) / 2, W, drawn};
}

CctPreviewState::CctPreviewState(const PreviewImagePaths& images, const CctPreviewChoices& remembered)
    : images_(images), choices_(remembered)
{
    // The fill colour indexes the image paths, so a remembered value outside 0..6 becomes 0.
    if (choices_.fillColour < 0 || choices_.fillColour > 6) choices_.fillColour = 0;
}

bool CctPreviewState::SelectFillColour(int entry)
{
    if (entry < 0 || entry > 6) return false;
    choices_.fillColour = entry;
    return true;
}

void CctPreviewState::SetDifferenceMode(bool difference)
{
    choices_.differenceMode = difference;
}

void CctPreviewState::SetUnadjusted(bool unadjusted)
{
    choices_.unadjusted = unadjusted;
}

const std::string& CctPreviewState::ShownImage() const
{
    if (choices_.unadjusted) return images_.Unadjusted();
    return choices_.differenceMode ? images_.Difference() : images_.Fill(choices_.fillColour);
}
