/* The one function of the usage-log library that this library calls. The
 * library is registered on the machine: value "LIBRARY" of the machine key
 * "Software\Oxlen\WQVLR" holds its full path. Texts are UTF-8. */
#ifndef QUNBCL_USAGE_LOG_H
#define QUNBCL_USAGE_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

/* The application information of one usage-counter session as one XML
 * element; the application name comes in both name arguments. Non-zero
 * means accepted. */
typedef int (*PFN_WriteAppInfoW)(const char* name, const char* name2, const char* xml);

#define USAGE_LOG_REGISTRY_KEY "Software\\Oxlen\\WQVLR"
#define USAGE_LOG_REGISTRY_VALUE "LIBRARY"
#define USAGE_LOG_FUNCTION "WriteAppInfoW"

#ifdef __cplusplus
}
#endif

#endif
