#pragma once

// The driver options of one print queue: a choice per option, saved to the
// scheduler as the queue's defaults. A queue the user may not change keeps
// its options read-only and says why.

#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drvutl/queue_options.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace drvutl {

class QueuePropertiesDialog : public QDialog {
public:
    using Saver = std::function<SaveResult(const std::string&, const std::vector<std::pair<std::string, std::string>>&,
                                           std::string*)>;
    using Opener = std::function<bool(const std::string&)>;

    QueuePropertiesDialog(QueueInfo queue, Saver saver, Opener openPage, QWidget* parent = nullptr);

    bool ReadOnly() const { return readOnly_; }

private:
    void Save();
    void MakeReadOnly(const QString& why);

    QueueInfo queue_;
    Saver saver_;
    Opener openPage_;
    std::map<std::string, QComboBox*> choices_;
    QLabel* notice_ = nullptr;
    QPushButton* save_ = nullptr;
    bool readOnly_ = false;
};

}  // namespace drvutl
