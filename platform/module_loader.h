#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The library file that stands for a Windows DLL name: "qunbclMedia.dll" →
// "libqunbclMedia.so". Names that already are "lib….so" stay as they are; a
// folder part is kept.
std::string SharedLibraryName(std::string_view dllName);

// Folder of the module (program or shared library) that holds `address`.
std::filesystem::path ModuleFolder(const void* address);
// Full path of that module's file; the program's path when the address lies
// in no loaded module.
std::filesystem::path ModulePath(const void* address);
std::filesystem::path ProgramPath();
std::filesystem::path ProgramFolder();

// Keeps the shared library that holds `address` loaded until the process
// ends, for threads of it that may outlive the call that started them (a
// caller's unload would take their code away). False when the address lies
// in no shared library.
bool PinModule(const void* address);

// A shared library bound at run time. The first object that binds a file
// loads it; the library then stays loaded for the rest of the process, and
// later objects of the same file reuse it. Closing an object (or its going
// away) only lets go of it. A file that cannot be loaded is tried again by
// the next object.
class DynamicLibrary {
public:
    enum class Status { Unloaded, Loaded, LibraryMissing };

    DynamicLibrary() = default;
    explicit DynamicLibrary(const std::filesystem::path& file);
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library standing for `dllName` from the folder of the module
    // holding `callerAddress` (pass the address of one of the caller's own
    // functions or statics).
    static DynamicLibrary Beside(std::string_view dllName, const void* callerAddress);
    // Loads it from the folder of the running program.
    static DynamicLibrary BesideProgram(std::string_view dllName);

    bool Load(const std::filesystem::path& file);
    void Close();

    bool IsLoaded() const { return handle_ != nullptr; }
    Status GetStatus() const { return status_; }
    const std::filesystem::path& File() const { return file_; }
    // The loader's last message (missing file, missing symbol).
    const std::string& Error() const { return error_; }

    // nullptr when the library is not loaded or lacks the symbol; Error()
    // then tells which.
    void* Symbol(const char* name);

    template <class Fn>
    Fn* Function(const char* name)
    {
        return reinterpret_cast<Fn*>(Symbol(name));
    }

private:
    void* handle_ = nullptr;
    Status status_ = Status::Unloaded;
    std::filesystem::path file_;
    std::string error_;
};

}  // namespace platform
