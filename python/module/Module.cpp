// The compiled part of the Python package "ostrel": the engine's analysis of one
// file as read-only values. The package's Python code (ostrel/__init__.py) wraps it
// into the public classes; nothing here is public API.
//
// Every call that reads or views releases the GIL and takes the analysis' own lock;
// Python objects are made only after the lock is let go.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Analysis.h"
#include "DumpHost.h"
#include "Records.h"
#include "Report.h"
#include "app/Context.h"
#include "app/LoadFlow.h"
#include "core/FileImage.h"
#include "core/Helpers.h"
#include "signatures/PESignature.h"

namespace py = pybind11;
using ostrel::python::Analysis;
using ostrel::python::LoadFailure;
using ostrel::python::OpenOptions;
using ostrel::python::Record;
using ostrel::python::Value;

namespace {

// Engine texts are UTF-8, except where a file's bytes went through unchecked: those
// read as U+FFFD, as in the dump's JSON.
py::str Str(std::string_view text) {
    PyObject* s =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

py::bytes Bytes(std::span<const uint8_t> bytes) {
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

py::list Ranges(const std::vector<ostrel::ByteRange>& ranges) {
    py::list out;
    for (const auto& r : ranges)
        out.append(py::make_tuple(r.offset, r.length));
    return out;
}

// The Python class of each kind of record (set by the package), the plain Record
// class for the others.
py::dict& RecordClasses() {
    static py::dict* classes = new py::dict();
    return *classes;
}

py::object ToPython(const Value& value, const py::object& owner);

py::object RecordToPython(const Record& record, const py::object& owner) {
    py::dict values;
    for (const auto& [name, value] : record.fields)
        values[Str(name)] = ToPython(value, owner);
    py::object field_ranges = py::none();
    if (!record.field_ranges.empty()) {
        py::dict d;
        for (const auto& [name, ranges] : record.field_ranges)
            d[Str(name)] = Ranges(ranges);
        field_ranges = std::move(d);
    }
    py::dict& classes = RecordClasses();
    const py::str kind = Str(record.kind);
    py::object cls = classes.contains(kind) ? classes[kind] : classes["Record"];
    return cls(kind, std::move(values), Ranges(record.ranges), std::move(field_ranges), owner);
}

py::object ToPython(const Value& value, const py::object& owner) {
    return std::visit(
        [&](const auto& v) -> py::object {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return py::none();
            } else if constexpr (std::is_same_v<T, bool>) {
                return py::bool_(v);
            } else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>) {
                return py::int_(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return Str(v);
            } else if constexpr (std::is_same_v<T, ostrel::python::Bytes>) {
                return py::bytes(v.data);
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                py::list out;
                for (const auto& s : v)
                    out.append(Str(s));
                return out;
            } else if constexpr (std::is_same_v<T, std::shared_ptr<const Record>>) {
                return v ? RecordToPython(*v, owner) : py::none();
            } else {
                py::list out;
                for (const Record& r : v)
                    out.append(RecordToPython(r, owner));
                return out;
            }
        },
        value);
}

// Bytes of the file image (or a view's own bytes) lent to a memoryview: the object
// keeps their owner, and so the analysis, alive as long as any view of them lives.
struct Lent {
    std::shared_ptr<const void> owner;
    std::shared_ptr<Analysis> analysis;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

py::memoryview Lend(Lent lent) {
    return py::memoryview(py::buffer(py::cast(std::move(lent))));
}

// A call on the analysis without the GIL, under its lock.
template <typename F>
auto Locked(Analysis& a, F&& f) {
    py::gil_scoped_release release;
    std::lock_guard lock(a.mutex);
    return f();
}

Record TreeRecord(const ostrel::AnalysisTree& tree, int handle) {
    const ostrel::TreeNode& n = tree.Node(handle);
    Record r("Node");
    r.Set("key", n.key).Set("caption", n.caption);
    const char* kind = n.kind == ostrel::NodeKind::ResourceLeaf ? "resource"
                       : n.kind == ostrel::NodeKind::Numbered   ? "numbered"
                                                                : "plain";
    r.Set("kind", std::string(kind)).Set("image", int64_t{n.image}).Set("tag", n.tag);
    std::vector<Record> children;
    children.reserve(n.children.size());
    for (const int child : n.children)
        children.push_back(TreeRecord(tree, child));
    r.Set("children", std::move(children));
    return r;
}

py::object ListToPython(const std::optional<ostrel::DetailList>& list) {
    if (!list) return py::none();
    py::list columns, rows, ranges;
    for (const auto& c : list->Columns())
        columns.append(Str(c.caption));
    for (size_t r = 0; r < list->Count(); ++r) {
        py::list row;
        for (const auto& cell : list->Row(r))
            row.append(Str(cell));
        rows.append(std::move(row));
        const auto& rr = list->Ranges(r);
        ranges.append(rr.empty() ? py::object(py::none()) : py::object(Ranges(rr)));
    }
    py::dict d;
    d["tag"] = Str(list->Tag());
    d["columns"] = std::move(columns);
    d["rows"] = std::move(rows);
    d["ranges"] = std::move(ranges);
    return d;
}

std::shared_ptr<Analysis> Open(py::object source, const std::string& name, int64_t load_limit,
                               bool answer_yes, const std::string& signatures) {
    OpenOptions options;
    options.load_limit = load_limit;
    options.answer_yes = answer_yes;
    std::shared_ptr<Analysis> analysis;
    if (py::isinstance<py::str>(source)) {
        const std::string path = source.cast<std::string>();
        py::gil_scoped_release release;
        analysis =
            std::make_shared<Analysis>(ostrel::python::SharedSignatures(signatures), options);
        analysis->OpenFile(path);
    } else {
        // Bytes-like: copied once into the file image.
        py::buffer buffer = source.cast<py::buffer>();
        const py::buffer_info info = buffer.request();
        const auto* first = static_cast<const uint8_t*>(info.ptr);
        std::vector<uint8_t> bytes(first, first + info.size * info.itemsize);
        py::gil_scoped_release release;
        analysis =
            std::make_shared<Analysis>(ostrel::python::SharedSignatures(signatures), options);
        analysis->OpenBytes(name, std::move(bytes));
    }
    return analysis;
}

// Sessions for the reports of a scan, one per thread at work, kept for the next file.
struct ScanSession {
    ScanSession(int64_t limit, bool yes, const std::string& sigs)
        : load_limit(limit),
          answer_yes(yes),
          signatures(sigs),
          host(yes ? ostrel::MsgAnswer::Yes : ostrel::MsgAnswer::No),
          ctx(host, settings) {
        host.SetEcho(false);
        if (limit > 0) settings.Set(ostrel::kSettingLoadLimit, std::to_string(limit));
        ctx.signatures = ostrel::python::SharedSignatures(sigs);
    }
    int64_t load_limit;
    bool answer_yes;
    std::string signatures;
    ostrel::dump::DumpHost host;
    ostrel::MemorySettings settings;
    ostrel::Context ctx;
};

std::mutex g_sessions_mutex;
std::vector<std::unique_ptr<ScanSession>> g_sessions;

py::str Report(const std::string& path, int64_t load_limit, bool answer_yes,
               const std::string& signatures) {
    std::string line;
    {
        py::gil_scoped_release release;
        std::unique_ptr<ScanSession> session;
        {
            std::lock_guard lock(g_sessions_mutex);
            for (auto it = g_sessions.begin(); it != g_sessions.end(); ++it)
                if ((*it)->load_limit == load_limit && (*it)->answer_yes == answer_yes &&
                    (*it)->signatures == signatures) {
                    session = std::move(*it);
                    g_sessions.erase(it);
                    break;
                }
        }
        if (!session) session = std::make_unique<ScanSession>(load_limit, answer_yes, signatures);
        bool loaded = false;
        std::string errors;
        const ostrel::dump::JsonParts parts =
            ostrel::dump::FileJsonReport(path, session->host, session->ctx, true, loaded, errors);
        line.reserve(parts.Size());
        for (const auto& part : parts.parts)
            line += part;
        std::lock_guard lock(g_sessions_mutex);
        if (g_sessions.size() < 64) g_sessions.push_back(std::move(session));
    }
    return Str(line);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The compiled part of ostrel; use the package ostrel.";

    static py::exception<LoadFailure> error(m, "Error", PyExc_ValueError);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const LoadFailure& e) {
            PyErr_SetObject(error.ptr(), Str(e.what()).ptr());
        }
    });

    m.attr("record_classes") = RecordClasses();
    m.attr("version") = OSTREL_VERSION;

    py::class_<Lent>(m, "_Lent", py::buffer_protocol()).def_buffer([](Lent& l) {
        return py::buffer_info(const_cast<uint8_t*>(l.data), 1,
                               py::format_descriptor<uint8_t>::format(), 1,
                               {static_cast<py::ssize_t>(l.size)}, {1}, true);
    });

    py::class_<Analysis, std::shared_ptr<Analysis>>(m, "Analysis")
        .def("file",
             [](Analysis& a) { return Str(Locked(a, [&] { return a.ctx().current_file; })); })
        .def("format",
             [](Analysis& a) {
                 const int32_t code = Locked(a, [&] { return a.ctx().file.GetFileType(); });
                 return py::make_tuple(code, Str(ostrel::FormatName(code)));
             })
        .def("size", [](Analysis& a) { return Locked(a, [&] { return a.ctx().file.FileSize(); }); })
        .def("tree",
             [](py::object self) {
                 Analysis& a = self.cast<Analysis&>();
                 const std::vector<Record> roots = Locked(a, [&] {
                     std::vector<Record> out;
                     for (const int h : a.ctx().tree.Roots())
                         out.push_back(TreeRecord(a.ctx().tree, h));
                     return out;
                 });
                 return ToPython(Value{roots}, self);
             })
        .def("json", [](Analysis& a) { return Str(Locked(a, [&] { return a.Json(); })); })
        .def("messages",
             [](Analysis& a) {
                 const auto messages = Locked(a, [&] { return a.Messages(); });
                 static const char* const icons[] = {"information", "warning", "question", "error"};
                 py::list out;
                 for (const auto& msg : messages) {
                     const char* icon = msg.icon == ostrel::MsgIcon::Warning    ? icons[1]
                                        : msg.icon == ostrel::MsgIcon::Question ? icons[2]
                                        : msg.icon == ostrel::MsgIcon::Error    ? icons[3]
                                                                                : icons[0];
                     const char* answer = msg.answer == ostrel::MsgAnswer::Yes  ? "yes"
                                          : msg.answer == ostrel::MsgAnswer::No ? "no"
                                                                                : "ok";
                     out.append(py::make_tuple(Str(msg.title), Str(msg.text), icon, answer));
                 }
                 return out;
             })
        .def("view",
             [](Analysis& a, const std::string& key) -> py::object {
                 auto view = Locked(a, [&] { return a.View(key); });
                 if (!view) return py::none();
                 py::dict d;
                 d["key"] = Str(view->key);
                 d["list"] = ListToPython(view->list);
                 d["fields"] = ListToPython(view->fields);
                 d["hex_size"] = view->hex ? py::object(py::int_(view->hex->size())) : py::none();
                 d["resource"] = view->resource;
                 return d;
             })
        .def("where",
             [](Analysis& a, int64_t offset) -> py::object {
                 const auto location = Locked(a, [&] {
                     auto loc = a.Where(offset);
                     return loc ? std::optional(std::pair(a.ctx().tree.GetNodeKey(loc->node), *loc))
                                : std::nullopt;
                 });
                 if (!location) return py::none();
                 const auto& [key, loc] = *location;
                 return py::make_tuple(Str(key), loc.row,
                                       py::make_tuple(loc.range.offset, loc.range.length),
                                       Str(loc.path));
             })
        .def("bytes",
             [](std::shared_ptr<Analysis> a, const std::string& key) -> py::object {
                 Lent lent;
                 const bool found = Locked(*a, [&] {
                     auto view = a->View(key);
                     if (!view) return false;
                     if (view->hex) {
                         lent.data = view->hex->data();
                         lent.size = view->hex->size();
                         lent.owner = view->hex_content.from_file
                                          ? a->ImageOwner()
                                          : std::shared_ptr<const void>(view->hex_content.bytes);
                     }
                     return true;
                 });
                 if (!found) return py::none();
                 lent.analysis = a;
                 return Lend(std::move(lent));
             })
        .def("read",
             [](std::shared_ptr<Analysis> a, int64_t offset, int64_t size) {
                 Lent lent;
                 Locked(*a, [&] {
                     const auto image = a->ctx().file.Image();
                     const int64_t total = static_cast<int64_t>(image.size());
                     offset = std::clamp<int64_t>(offset, 0, total);
                     size = std::clamp<int64_t>(size, 0, total - offset);
                     lent.data = image.data() + offset;
                     lent.size = static_cast<size_t>(size);
                     lent.owner = a->ImageOwner();
                     return 0;
                 });
                 lent.analysis = a;
                 return Lend(std::move(lent));
             })
        .def("group",
             [](py::object self, const std::string& name) {
                 Analysis& a = self.cast<Analysis&>();
                 const Value value = Locked(a, [&] {
                     try {
                         return ostrel::python::BuildGroup(a, name);
                     } catch (const std::out_of_range&) {
                         return Value{};
                     }
                 });
                 return ToPython(value, self);
             })
        .def("resource_data",
             [](Analysis& a, const std::string& key, int index) -> py::object {
                 const auto data =
                     Locked(a, [&] { return ostrel::python::ResourceData(a, key, index); });
                 if (!data) return py::none();
                 return Bytes(*data);
             })
        .def("resource_pictures", [](Analysis& a, const std::string& key, int index) {
            const auto pictures =
                Locked(a, [&] { return ostrel::python::ResourcePictures(a, key, index); });
            py::list out;
            for (const auto& p : pictures)
                out.append(
                    py::make_tuple(p.id, p.image->width, p.image->height, Bytes(p.image->pixels)));
            return out;
        });

    m.def("open", &Open, py::arg("source"), py::arg("name"), py::arg("load_limit"),
          py::arg("answer_yes"), py::arg("signatures"));
    m.def("report", &Report, py::arg("path"), py::arg("load_limit"), py::arg("answer_yes"),
          py::arg("signatures"));
    m.def("groups", [] {
        py::list out;
        for (const auto& [name, builder] : ostrel::python::RecordGroups())
            out.append(Str(name));
        return out;
    });
}
