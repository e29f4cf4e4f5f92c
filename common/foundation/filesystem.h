#pragma once

// Small file services of the program.

#include <string>

// Deletes the folder and everything below it; false (with a log record) when
// the path is null, no folder, or any part cannot be deleted. What was
// deleted before a failure stays deleted. Links are deleted, never followed.
bool DeleteRecursive(const char* path);

// `folder` joined with `name` by the file system's rules (an absolute
// `name` stands alone).
std::string JoinPath(const std::string& folder, const std::string& name);

// The whole text of a file read as the original runtime's text mode reads
// it: false for an empty or unreadable file, and for a file whose text-mode
// reading comes out shorter than the file (CR LF line ends, a Ctrl-Z byte).
// The text ends at its first zero byte.
bool ReadTextFile(const std::string& path, std::string& out);

// The address of the media-package list: the text of "tmrq_url.txt" in
// `folder` (without trailing blanks and line ends) when it can be read and
// is not empty, else the list's address on the download service's host
// (DownloadServiceUrl; DefaultMediaPackageListUrl without a host setting).
std::string GetMediaPackageListUrl(const char* folder);
