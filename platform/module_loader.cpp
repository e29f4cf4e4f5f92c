#include "platform/module_loader.h"

#include <dlfcn.h>

#include <system_error>
#include <utility>

namespace platform {

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size()) return false;
    text.remove_prefix(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        char a = text[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i]) return false;
    }
    return true;
}

}  // namespace

std::string SharedLibraryName(std::string_view dllName)
{
    std::string_view folder;
    std::string_view file = dllName;
    if (auto slash = dllName.find_last_of("/\\"); slash != std::string_view::npos) {
        folder = dllName.substr(0, slash + 1);
        file = dllName.substr(slash + 1);
    }
    std::string result(folder);
    if (file.starts_with("lib") && file.ends_with(".so")) {
        result += file;
        return result;
    }
    if (EndsWithNoCase(file, ".dll")) file.remove_suffix(4);
    result += "lib";
    result += file;
    result += ".so";
    return result;
}

std::filesystem::path ProgramPath()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path;
}

std::filesystem::path ProgramFolder()
{
    return ProgramPath().parent_path();
}

std::filesystem::path ModulePath(const void* address)
{
    Dl_info info{};
    if (address != nullptr && dladdr(address, &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] != '\0') {
        std::error_code error;
        auto path = std::filesystem::canonical(info.dli_fname, error);
        if (!error) return path;
    }
    return ProgramPath();
}

std::filesystem::path ModuleFolder(const void* address)
{
    return ModulePath(address).parent_path();
}

bool PinModule(const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
    // The extra reference is never given back.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

DynamicLibrary::DynamicLibrary(const std::filesystem::path& file)
{
    Load(file);
}

DynamicLibrary::~DynamicLibrary()
{
    Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      status_(std::exchange(other.status_, Status::Unloaded)),
      file_(std::move(other.file_)),
      error_(std::move(other.error_))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        status_ = std::exchange(other.status_, Status::Unloaded);
        file_ = std::move(other.file_);
        error_ = std::move(other.error_);
    }
    return *this;
}

DynamicLibrary DynamicLibrary::Beside(std::string_view dllName, const void* callerAddress)
{
    return DynamicLibrary(ModuleFolder(callerAddress) / SharedLibraryName(dllName));
}

DynamicLibrary DynamicLibrary::BesideProgram(std::string_view dllName)
{
    return DynamicLibrary(ProgramFolder() / SharedLibraryName(dllName));
}

bool DynamicLibrary::Load(const std::filesystem::path& file)
{
    Close();
    file_ = file;
    error_.clear();
    // RTLD_LOCAL keeps the copies of the device command core that several
    // service libraries carry from resolving against each other.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* message = dlerror();
        error_ = message != nullptr ? message : "cannot load " + file.string();
        status_ = Status::LibraryMissing;
        return false;
    }
    status_ = Status::Loaded;
    return true;
}

void DynamicLibrary::Close()
{
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
    status_ = Status::Unloaded;
}

void* DynamicLibrary::Symbol(const char* name)
{
    if (handle_ == nullptr || name == nullptr) {
        error_ = "library not loaded";
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) {
        const char* message = dlerror();
        error_ = message != nullptr ? message : std::string("missing function ") + name;
    }
    return symbol;
}

}  // namespace platform
