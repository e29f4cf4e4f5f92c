#pragma once

// The read-only list of a media's settings; the rows come from
// CCustomParameterRows (common/custom_media_editor/custom_parameter_rows.h).

#include <QDialog>

#include <string>

class CTVLDoc;
class QTreeWidget;

class CCustomParameterDlg : public QDialog {
public:
    CCustomParameterDlg(CTVLDoc& document, int mode, const std::string& mediaId, QWidget* parent = nullptr);
    int RowCount() const;

private:
    QTreeWidget* list_ = nullptr;
};
