#pragma once

// The narrow list in the lower left of the main window: the media
// categories of the current printer (every category while none is chosen)
// and all-media. Choosing a row makes it the document's current category,
// which the media list then shows. The rows come from
// common/mainform/media_list_model.h.

#include <QTreeWidget>

#include <map>
#include <vector>

#include "common/document/tvl_doc.h"
#include "common/mainform/media_list_model.h"

class CMediaCategoryView : public QTreeWidget, public IDocumentView {
public:
    explicit CMediaCategoryView(CTVLDoc& document, QWidget* parent = nullptr);

    // Hints 1, 2, 6, 7 and 9 change nothing; every other rebuilds the rows.
    void OnUpdate(IDocumentView* sender, const CUpdateViewHint* hint) override;
    // The category of each row, top to bottom.
    std::vector<int> RowCategories() const;

protected:
    bool event(QEvent* event) override;

private:
    void FillRows(const std::vector<CategoryRow>& rows);
    void OnSelectionChanged();

    CTVLDoc& document_;
    std::vector<int> order_;
    std::map<int, uint32_t> words_;
    bool filling_ = false;
};
