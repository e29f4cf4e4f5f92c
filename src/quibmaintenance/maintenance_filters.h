#pragma once

// The maintenance library's response filters: the printer's answer as a
// maintenance response code, the progress and completion of a job, and the
// maintenance capabilities.

#include <cstdint>
#include <string>

#include "src/quibmaintenance/qunbclMaintenance.h"
#include "src/ulvoseq/response_filter.h"

// Job states read from an answer.
enum : int {
    kStateProcessing = 20,
    kStateStopped = 21,
    kStateCanceling = 22,
    kStateBusying = 23,
    kStateSuccess = 30,
    kStateError = 31,
    kStateCancelled = 32,
    kStateWarning = 33,
    kStateNotFound = 40,
    kStateNotEvaluated = 41,
    kStateIllegal = 42,
};

// The test-print types: number and the name sent as "ulvo:type".
struct TestPrintType {
    int number;
    const char* name;
};
extern const TestPrintType MaintenanceTestPrintTypeTable[19];
// Null when the number is not in the table.
const char* TestPrintTypeName(int number);
// 0 when the name (compared exactly) is not in the table.
int TestPrintTypeNumber(const char* name);

// "processing" 10 ... "cancelled" 2; anything else, and null, 99.
int ProgressTextToCode(const char* text);

// The value handed back through a response argument for a maintenance code.
int MapPrinterResponse(int code);
// The job status of pmGetJobExecStatus for a job state.
int MapJobExecStatus(int state);

class CMaintenanceBaseFilter : public CResponseFilter {
public:
    virtual int ExtractMaintenanceCode(int* code) { return GetMaintenanceResponseCode(code); }
    // 0 with the code (0 OK, 10–20 a known NG detail), or 1 with code 2.
    virtual int GetMaintenanceResponseCode(int* code);
};

class CMaintenanceProgressFilter : public CMaintenanceBaseFilter {
public:
    // The status reports read the progress text and its code.
    uint32_t ExtractValueText(std::string& out) override { return static_cast<uint32_t>(GetJobProgressText(out)); }
    int ExtractValueNumber(const char* text) override { return ProgressTextToCode(text); }
    // The first job's "ulvo:jobprogress": 0, or 1 (text empty) when missing.
    virtual int GetJobProgressText(std::string& text);
};

class CMaintenanceProgAndCompFilter : public CMaintenanceProgressFilter {
public:
    // The result of the last response-code read; the state 20–23, 30–33,
    // 40–42.
    virtual int GetJobExecState(const char* jobId, int* code, int* state);
    virtual int GetJobProgressState(const char* jobId);
    virtual int GetJobCompletionState(const char* jobId);
};

class CMaintenanceCapabilityFilter : public CResponseFilter {
public:
    // The test patterns: 0, 10 (no "ulvo:TestPrint"), 7 (no memory).
    virtual int findFirstNode(TESTPRINT_CAP** list, int* count);
    // Text of "ulvo:mismatch_mode": 0, 10 absent, 1 null argument.
    virtual int getMismatchMode(std::string* text);
    // 1 when the printer answers EndJob after completion on this kind of
    // connection, else 0; the result is 0 unless type is null.
    virtual int getEndjobResponseType(int connectionType, int* type);
};

void FreeTestPrintCaps(TESTPRINT_CAP* list, int count);

// The maintenance GetCapability (operation 0) into `filter`; a result code.
uint32_t RunMaintenanceCapability(const PrinterConnectInfo* conn, CResponseFilter* filter);
