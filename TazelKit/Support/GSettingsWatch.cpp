#include "TazelKit/Support/GSettingsWatch.h"

#include "TazelKit/Support/Async/MainExecutor.h"

// GIO names a structure member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <thread>

namespace tazel {

namespace {

// The keys of one schema the system has, with its settings object (owned).
struct Schema {
    GSettings* settings = nullptr;
    std::vector<QString> keys;
};

} // namespace

struct GSettingsWatch::Thread {
    Thread(std::vector<Key> keys, std::weak_ptr<std::function<void(const Values&)>> receiver)
        : keys_(std::move(keys))
        , receiver_(std::move(receiver))
        , context_(g_main_context_new())
        , loop_(g_main_loop_new(context_, FALSE))
        , thread_([this] { run(); }) {}

    ~Thread() {
        // Queued on the thread's own context: runs once the loop runs, however early this is.
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

private:
    void run() {
        g_main_context_push_thread_default(context_);
        // Settings objects deliver their change signal to the context they were made on: this one.
        std::vector<Schema> schemas = open();
        for (const Schema& schema : schemas) {
            g_signal_connect(schema.settings, "changed", G_CALLBACK(&Thread::changed), this);
        }
        report(schemas);
        schemas_ = &schemas;
        g_main_loop_run(loop_);
        schemas_ = nullptr;
        for (const Schema& schema : schemas) {
            g_object_unref(schema.settings);
        }
        g_main_context_pop_thread_default(context_);
    }

    std::vector<Schema> open() const {
        std::vector<Schema> schemas;
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (source == nullptr) {
            return schemas; // no schema is installed at all
        }
        std::map<QString, std::vector<QString>> bySchema;
        for (const Key& key : keys_) {
            bySchema[key.schema].push_back(key.key);
        }
        for (const auto& [id, names] : bySchema) {
            GSettingsSchema* schema = g_settings_schema_source_lookup(source, id.toUtf8().constData(), TRUE);
            if (schema == nullptr) {
                continue;
            }
            Schema opened;
            for (const QString& name : names) {
                if (g_settings_schema_has_key(schema, name.toUtf8().constData())) {
                    opened.keys.push_back(name);
                }
            }
            opened.settings = g_settings_new_full(schema, nullptr, nullptr);
            g_settings_schema_unref(schema);
            schemas.push_back(std::move(opened));
        }
        return schemas;
    }

    static void changed(GSettings*, const gchar*, gpointer self) {
        auto* thread = static_cast<Thread*>(self);
        if (thread->schemas_ != nullptr) {
            thread->report(*thread->schemas_);
        }
    }

    // Reads every key and hands the values to the main thread.
    void report(const std::vector<Schema>& schemas) const {
        Values values;
        for (const Schema& schema : schemas) {
            for (const QString& name : schema.keys) {
                GVariant* value = g_settings_get_value(schema.settings, name.toUtf8().constData());
                gchar* printed = g_variant_print(value, FALSE);
                values[name] = QString::fromUtf8(printed);
                g_free(printed);
                g_variant_unref(value);
            }
        }
        MainExecutor::shared()->post(
            [receiver = receiver_, values = std::move(values)] {
                if (const auto live = receiver.lock()) {
                    (*live)(values);
                }
            },
            TaskPriority::utility);
    }

    const std::vector<Key> keys_;
    const std::weak_ptr<std::function<void(const Values&)>> receiver_;
    GMainContext* const context_;
    GMainLoop* const loop_;
    const std::vector<Schema>* schemas_ = nullptr; // the thread's own, while its loop runs
    std::thread thread_;
};

GSettingsWatch::GSettingsWatch(std::vector<Key> keys, std::function<void(const Values&)> onValues)
    : receiver_(std::make_shared<std::function<void(const Values&)>>(std::move(onValues)))
    , thread_(std::make_unique<Thread>(std::move(keys), receiver_)) {
}

GSettingsWatch::~GSettingsWatch() {
    receiver_.reset(); // values still on their way to the main thread are dropped
    thread_.reset();
}

} // namespace tazel
