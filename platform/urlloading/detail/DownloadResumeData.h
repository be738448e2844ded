#pragma once

// A download task's resume data is a binary property list with these keys: written by
// NSURLSessionTask::resumeData, read back by NSURLSession::downloadTaskWithResumeData.
inline constexpr const char* kResumeURL = "NSURLSessionDownloadURL";
inline constexpr const char* kResumeBytes = "NSURLSessionResumeBytesReceived";
inline constexpr const char* kResumeFile = "NSURLSessionResumeInfoTempFileName";
inline constexpr const char* kResumeValidator = "NSURLSessionResumeEntityTag";

// The file a download writes lies in the temporary folder, its name starting so; resume
// data that names another file is not taken.
inline constexpr const char* kDownloadFilePrefix = "/CFNetworkDownload_";
