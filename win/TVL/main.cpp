// qunptvl: the program. The batch operations run without a display; the
// windows come later.

#include <string>
#include <vector>

#include "common/foundation/app_log.h"
#include "win/TVL/tvl_app.h"

int main(int argc, char** argv)
{
    InstallModelLogWriter();
    CTVLApp app;
    return app.InitInstance(std::vector<std::string>(argv, argv + argc));
}
