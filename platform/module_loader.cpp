#include "platform/module_loader.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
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

// Every library bound once stays bound until the process ends. Loading and
// unloading a service library around each call, with the XML parser and
// the Unicode tables it pulls in, cost more than the calls themselves. The
// loader finalises what is still loaded at exit, as it does for linked
// libraries, so nothing is unloaded under a thread or a static object
// that still uses it. A library that could not be bound is not remembered:
// the next call tries again and fails again while it is missing.
class BoundLibraries {
public:
    void* Find(const std::string& file)
    {
        std::lock_guard lock(mutex_);
        auto it = handles_.find(file);
        return it == handles_.end() ? nullptr : it->second;
    }
    // Keeps the first handle of a file; a second one of a race stays
    // loaded with it, which costs nothing.
    void* Keep(const std::string& file, void* handle)
    {
        std::lock_guard lock(mutex_);
        return handles_.try_emplace(file, handle).first->second;
    }

private:
    std::mutex mutex_;
    std::map<std::string, void*, std::less<>> handles_;
};

// Never destroyed: a static object's destructor may still bind or free a
// library after this translation unit's statics are gone.
BoundLibraries& Bound()
{
    static auto* libraries = new BoundLibraries;
    return *libraries;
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
    // The running program's file does not change under it; every bind and
    // every log record asks for it.
    static const std::filesystem::path program = [] {
        std::error_code error;
        auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::filesystem::path{} : path;
    }();
    return program;
}

std::filesystem::path ProgramFolder()
{
    static const std::filesystem::path folder = ProgramPath().parent_path();
    return folder;
}

std::filesystem::path ModulePath(const void* address)
{
    Dl_info info{};
    if (address != nullptr && dladdr(address, &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] != '\0') {
        // The loader's name of a module stands for the same file while it
        // is loaded; resolving it again for every bind cost a walk of the
        // whole path each time. Never destroyed, as the bound libraries.
        static auto* mutex = new std::mutex;
        static auto* resolved = new std::map<std::string, std::filesystem::path, std::less<>>;
        {
            std::lock_guard lock(*mutex);
            if (auto it = resolved->find(std::string_view(info.dli_fname)); it != resolved->end()) return it->second;
        }
        std::error_code error;
        auto path = std::filesystem::canonical(info.dli_fname, error);
        if (!error) {
            std::lock_guard lock(*mutex);
            return resolved->try_emplace(info.dli_fname, path).first->second;
        }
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
    BoundLibraries& bound = Bound();
    handle_ = bound.Find(file.native());
    if (handle_ == nullptr) {
        // Not under the lock: the library's initialisers may bind others.
        // RTLD_LOCAL keeps the copies of the device command core that
        // several service libraries carry from resolving against each other.
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* message = dlerror();
            error_ = message != nullptr ? message : "cannot load " + file.string();
            status_ = Status::LibraryMissing;
            return false;
        }
        handle_ = bound.Keep(file.native(), handle);
    }
    status_ = Status::Loaded;
    return true;
}

void DynamicLibrary::Close()
{
    // The library itself stays bound for the next caller.
    handle_ = nullptr;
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
