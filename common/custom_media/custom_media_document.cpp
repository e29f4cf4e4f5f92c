/*
 * Keeps the registered document in one process-wide atomic pointer, so threads may read and
 * replace it concurrently; the pointer does not own it.
 */
#include "common/custom_media/custom_media_document.h"

#include <atomic>

namespace {
std::atomic<ICustomMediaDocument*> currentDocument{nullptr};
}

ICustomMediaDocument* GetCustomMediaDocument()
{
    return currentDocument.load();
}

void SetCustomMediaDocument(ICustomMediaDocument* document)
{
    currentDocument.store(document);
}
