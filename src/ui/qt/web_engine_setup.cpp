#include "ui/qt/web_engine_setup.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "runtime/diagnostics.h"
#include "ui/html_view.h"
#include "ui/qt/control_bindings.h"
#include "ui/qt/qt_text.h"
#include "text/encoding.h"

// Qt's own setter of the context every other one shares with, exported by QtGui; Qt WebEngine
// reads it when it starts. Qt makes that context at start-up only when Qt::AA_ShareOpenGLContexts
// is set before the application; the engine is loaded much later here, so it is made just before.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace tallowby::ui::qt {
namespace {

// The shared OpenGL context the engine's views render with, made once before the engine loads,
// as the application would have made it at start: set even when it cannot be created (no OpenGL on
// the offscreen platform, say), where the engine renders without it.
void ShareOpenGLContexts() {
  if (QOpenGLContext::globalShareContext()) return;
  auto* context = new QOpenGLContext(QCoreApplication::instance());
  context->setFormat(QSurfaceFormat::defaultFormat());
  context->create();
  qt_gl_set_global_share_context(context);
  // It goes with the application; nothing may find it after that.
  QObject::connect(context, &QObject::destroyed, [] { qt_gl_set_global_share_context(nullptr); });
}

// The module's one entry: makes the engine's view of `model`.
using CreateHtmlView = QWidget* (*)(ui::HtmlView& model, QWidget* parent);
constexpr char kCreateHtmlViewSymbol[] = "tallowby_create_html_view";

CreateHtmlView LoadModule(const std::filesystem::path& exeDir) {
  ShareOpenGLContexts();
  std::string reasons;
  for (const std::filesystem::path& file : HtmlViewModuleCandidates(exeDir)) {
    // Kept until the process ends (its views may live as long); a QLibrary that goes away leaves
    // its library loaded.
    static std::unique_ptr<QLibrary> library;
    library = std::make_unique<QLibrary>(QString::fromStdString(file.string()));
    if (library->load()) {
      if (auto create = reinterpret_cast<CreateHtmlView>(library->resolve(kCreateHtmlViewSymbol))) return create;
    }
    reasons += "\n  " + library->errorString().toStdString();
  }
  runtime::Diagnose("the web view module " + std::string(kHtmlViewModuleName) + " cannot be loaded:" + reasons);
  return nullptr;
}

}  // namespace

std::vector<EnvironmentSetting> WebEngineEnvironment(const WebEngineHost& host,
                                                     const std::function<bool(const char* name)>& isSet) {
  std::vector<EnvironmentSetting> settings;
  // Chromium refuses to start its sandbox as root.
  if (host.runningAsRoot && !isSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    settings.push_back({"QTWEBENGINE_DISABLE_SANDBOX", "1"});
  }
  // Without a GPU (or a screen) the engine renders in software instead of failing to start its
  // GPU process.
  if ((!host.hasGpuDevice || host.offscreen) && !isSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
    settings.push_back({"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"});
  }
  return settings;
}

void PrepareHtmlViews() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  WebEngineHost host;
  host.runningAsRoot = geteuid() == 0;
  std::error_code ignored;
  host.hasGpuDevice = std::filesystem::exists("/dev/dri", ignored);
  host.offscreen = platform != nullptr && std::string_view(platform) == "offscreen";
  const auto isSet = [](const char* name) { return std::getenv(name) != nullptr; };
  for (const EnvironmentSetting& setting : WebEngineEnvironment(host, isSet)) {
    setenv(setting.name.c_str(), setting.value.c_str(), 0);
  }
  // Not Qt::AA_ShareOpenGLContexts yet: it makes the application create an OpenGL context at
  // start, which loads the GL driver (about 55 MB and a tenth of a second) whether or not a web
  // window is ever opened. The context is made when the engine is loaded (ShareOpenGLContexts).
}


std::vector<std::filesystem::path> HtmlViewModuleCandidates(const std::filesystem::path& exeDir) {
  return {exeDir / kHtmlViewModuleName, exeDir.parent_path() / "lib" / "tallowby" / kHtmlViewModuleName};
}

void LoadHtmlViewsFromModule(const std::filesystem::path& exeDir) {
  AddWidgetFactory([exeDir](ui::Control& control, QWidget* parent) -> QWidget* {
    auto* html = dynamic_cast<ui::HtmlView*>(&control);
    if (!html) return nullptr;
    static const CreateHtmlView create = LoadModule(exeDir);
    if (create) return create(*html, parent);
    auto* missing = new QLabel(FromGb(text::Gb("网页组件（tallowby-web.so）无法载入，不能显示网页。")), parent);
    missing->setAlignment(Qt::AlignCenter);
    return missing;
  });
}

}  // namespace tallowby::ui::qt
