#pragma once

// Bringing a custom media of one media set (a package, a backup, another
// printer) onto the target printer: it is rebuilt from the target's own copy
// of its base media, and the source media's custom values, names, files and
// profiles are carried over where the target printer supports them.

#include <string>
#include <string_view>

#include "common/printer_data/printer_data_presenter.h"

class CMediaPresenter;
class CPrinterMediaPresenter;

// The USB product ids of the printer models whose roll head height and
// roll feed values mean the same among themselves; a conversion between a
// model of the group and one outside it carries fewer roll values.
inline constexpr std::string_view kRollValueModelGroup[] = {"9B01", "9B02", "9B03", "9B04",
                                                            "9B05", "9B06", "9B07"};

// `source` holds the custom media under `mediaId`; `target` holds the base
// media under "custom-media-type-oxlen-" + the base's id and receives the
// converted media under `mediaId`, built in its work folder. `master` is
// the printer presenter that records the conversion. The source's media set
// and its files are only read. `supportType` is not used.
bool ConvertMediaData(CMediaPresenter& source, CPrinterMediaPresenter& master, CMediaPresenter& target,
                      const std::string& mediaId, int languageId, bool rollInputBin, bool sheetFeeder,
                      int supportType, CPrinterDataPresenter printerData);
