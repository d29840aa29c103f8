// The image value type: its text form, equality and the operations of its method table. Frames are
// numbered from 1 in Logo; an operation that builds a new image copies the image info and shares the
// frames it keeps.
#include "graphics/logo_image.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "primitives/colours.h"
#include "interp/dictionary.h"
#include "values/language.h"
#include "primitives/registry.h"
#include "values/word_ops.h"

namespace qm {

namespace {

std::unique_ptr<tLogoTab> g_imageTable;

const ImageData& self(tlogoobject* v) { return static_cast<tLogoImage*>(v)->data; }

ImageData withFrames(const ImageData& from, std::vector<FramePtr> frames) {
    ImageData out;
    out.info = from.info;
    out.frames = std::move(frames);
    return out;
}

tlogoobject* framesImage(const ImageData& from, std::vector<FramePtr> frames) {
    return makeImage(withFrames(from, std::move(frames)));
}

// Whether index checking is strict (the option "strict" at 1 or more).
bool strictIndexes() { return g_strictLevel >= 1; }

// One position of `item`: frame k, or [a b] for b frames from frame a. Out of range: erShortList (11)
// when checking is strict, else clipped to the frames there are.
void addRange(tlogoobject* whole, std::int64_t from, std::int64_t count, const ImageData& d,
              std::vector<FramePtr>& out) {
    const auto n = static_cast<std::int64_t>(d.count());
    std::int64_t b = from - 1, e = from - 1 + count;
    if (count < 0 || b < 0 || e > n) {
        if (strictIndexes()) throw eLogoException(erShortList, whole);
        b = std::clamp<std::int64_t>(b, 0, n);
        e = std::clamp<std::int64_t>(e, b, n);
        if (count == 1 && b == e && n > 0) {
            // A single frame outside the image is clipped to the nearest frame.
            b = from < 1 ? 0 : n - 1;
            e = b + 1;
        }
    }
    for (std::int64_t i = b; i < e; ++i) out.push_back(d.frames[static_cast<std::size_t>(i)]);
}

std::int64_t positionNumber(tlogoobject* v) {
    if (!v->IsNumber()) throw eLogoException(erExpectNumber, v);
    const LReal r = v->ToReal();
    if (!std::isfinite(r)) throw eLogoException(erExpectNumber, v);
    return static_cast<std::int64_t>(std::clamp<LReal>(std::trunc(r), -4e9L, 4e9L));
}

void addSlice(tlogoobject* slice, tlogoobject* whole, const ImageData& d, std::vector<FramePtr>& out) {
    auto* l = static_cast<tLogoList*>(slice);
    if (l->count() != 2) throw eLogoException(erExpectList2, slice);
    addRange(whole, positionNumber(l->element), positionNumber(l->rest->element), d, out);
}

// item: a number, [a b], or a list of numbers and [a b] lists.
std::vector<FramePtr> framesAt(tlogoobject* x, const ImageData& d) {
    std::vector<FramePtr> out;
    if (!x->IsList()) {
        addRange(x, positionNumber(x), 1, d, out);
        return out;
    }
    auto* l = static_cast<tLogoList*>(x);
    if (l->IsEmpty()) return out;
    if (!l->element->IsList()) {
        addSlice(x, x, d, out);
        return out;
    }
    for (tLogoList* c = l; c && c->element; c = c->rest) {
        if (c->element->IsList()) addSlice(c->element, c->element, d, out);
        else addRange(c->element, positionNumber(c->element), 1, d, out);
    }
    return out;
}

// Where the frames of `part` begin as a run of the very same frames in `whole`, or nothing. An empty
// part is found at the start.
std::optional<std::size_t> findRun(const ImageData& whole, const ImageData& part) {
    if (part.count() == 0) return 0;
    if (part.count() > whole.count()) return std::nullopt;
    for (std::size_t i = 0; i + part.count() <= whole.count(); ++i)
        if (std::equal(part.frames.begin(), part.frames.end(), whole.frames.begin() + static_cast<std::ptrdiff_t>(i)))
            return i;
    return std::nullopt;
}

// The frame that is the element `x` stands for: the only frame of a one-frame image.
const tLogoFrame* elementFrame(tlogoobject* x) {
    if (!x->IsImage()) return nullptr;
    const ImageData& d = self(x);
    return d.count() == 1 ? d.frames[0].get() : nullptr;
}

// An image input to fput, lput and replace; erBadStructure (10) for anything else.
const ImageData& otherImage(tlogoobject* x) {
    if (!x->IsImage()) throw eLogoException(erBadStructure, x);
    return self(x);
}

tlogoobject* mCount(ProcessContext&, tlogoobject* s, tlogoobject**, int32_t) {
    return makeInt(static_cast<int32_t>(self(s).count()));
}

tlogoobject* mFirst(ProcessContext&, tlogoobject* s, tlogoobject**, int32_t) {
    if (self(s).count() == 0) throw eLogoException(erEmptyImage, s);
    return frameAsImage(self(s), 0);
}

tlogoobject* mLast(ProcessContext&, tlogoobject* s, tlogoobject**, int32_t) {
    if (self(s).count() == 0) throw eLogoException(erEmptyImage, s);
    return frameAsImage(self(s), self(s).count() - 1);
}

tlogoobject* mButfirst(ProcessContext&, tlogoobject* s, tlogoobject**, int32_t) {
    const ImageData& d = self(s);
    if (d.count() == 0) return s;
    return framesImage(d, {d.frames.begin() + 1, d.frames.end()});
}

tlogoobject* mButlast(ProcessContext&, tlogoobject* s, tlogoobject**, int32_t) {
    const ImageData& d = self(s);
    if (d.count() == 0) return s;
    return framesImage(d, {d.frames.begin(), d.frames.end() - 1});
}

tlogoobject* mPick(ProcessContext&, tlogoobject* s, tlogoobject**, int32_t) {
    const ImageData& d = self(s);
    if (d.count() == 0) throw eLogoException(erEmptyImage, s);
    return frameAsImage(d, randomBelow(static_cast<uint32_t>(d.count())));
}

tlogoobject* mReverse(ProcessContext&, tlogoobject* s, tlogoobject**, int32_t) {
    const ImageData& d = self(s);
    return framesImage(d, {d.frames.rbegin(), d.frames.rend()});
}

// Frames in random order: from the last slot down, a random slot r up to and including j gives the
// next frame, and the frame of slot j moves into slot r. Every order is as likely as another.
tlogoobject* mShuffle(ProcessContext&, tlogoobject* s, tlogoobject**, int32_t) {
    const ImageData& d = self(s);
    std::vector<FramePtr> work = d.frames, out;
    out.reserve(work.size());
    for (std::size_t j = work.size(); j-- > 0;) {
        const std::size_t r = randomBelow(static_cast<uint32_t>(j + 1));
        out.push_back(work[r]);
        work[r] = work[j];
    }
    return framesImage(d, std::move(out));
}

tlogoobject* mFput(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    const ImageData& d = self(s);
    std::vector<FramePtr> frames = otherImage(a[0]).frames;
    frames.insert(frames.end(), d.frames.begin(), d.frames.end());
    return framesImage(d, std::move(frames));
}

tlogoobject* mLput(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    const ImageData& d = self(s);
    std::vector<FramePtr> frames = d.frames;
    const ImageData& o = otherImage(a[0]);
    frames.insert(frames.end(), o.frames.begin(), o.frames.end());
    return framesImage(d, std::move(frames));
}

tlogoobject* mItem(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    return framesImage(self(s), framesAt(a[0], self(s)));
}

tlogoobject* mMemberP(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    if (!a[0]->IsImage()) return makeBool(false);
    return makeBool(findRun(self(s), self(a[0])).has_value());
}

tlogoobject* mMember(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    if (!a[0]->IsImage()) return makeInt(0);
    const auto at = findRun(self(s), self(a[0]));
    return makeInt(at ? static_cast<int32_t>(*at + 1) : 0);
}

bool imagesEqual(tlogoobject* a, tlogoobject* b) { return a->Equal(b); }
tlogoobject* mEqual(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) { return makeBool(imagesEqual(s, a[0])); }
tlogoobject* mNotEqual(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    return makeBool(!imagesEqual(s, a[0]));
}

// butitem, like the list operation: without frame k, or without the frames of [a b]; a position that
// picks nothing gives the same image.
tlogoobject* mButitem(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    const ImageData& d = self(s);
    const auto n = static_cast<int32_t>(d.count());
    int32_t b, e;
    if (a[0]->IsList()) {
        if (!sliceRange(a[0], n, b, e)) return s;
    } else {
        if (!a[0]->IsWord()) throw eLogoException(erExpectNumber, a[0]);
        const int32_t k = a[0]->ToIntRange(1, INT32_MAX);
        if (k > n) return s;
        b = k - 1;
        e = k;
    }
    std::vector<FramePtr> frames(d.frames.begin(), d.frames.begin() + b);
    frames.insert(frames.end(), d.frames.begin() + e, d.frames.end());
    return framesImage(d, std::move(frames));
}

// butmember and frommember, like the list operations: the elements of an image are its frames, so the
// input stands for a frame when it is a one-frame image.
tlogoobject* mButmember(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    const ImageData& d = self(s);
    const tLogoFrame* f = elementFrame(a[0]);
    std::vector<FramePtr> frames;
    for (const FramePtr& p : d.frames)
        if (p.get() != f) frames.push_back(p);
    return framesImage(d, std::move(frames));
}

tlogoobject* mFrommember(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    const ImageData& d = self(s);
    const tLogoFrame* f = elementFrame(a[0]);
    auto it = std::find_if(d.frames.begin(), d.frames.end(), [&](const FramePtr& p) { return f && p.get() == f; });
    return framesImage(d, {it, d.frames.end()});
}

// replace, like the list operation: frame k (1..count, else erMinMax) or the frames of [a b] give way
// to the frames of the image input.
tlogoobject* mReplace(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    const ImageData& d = self(s);
    const auto n = static_cast<int32_t>(d.count());
    int32_t b, e;
    if (a[0]->IsList()) {
        sliceRange(a[0], n, b, e);
    } else {
        if (!a[0]->IsWord()) throw eLogoException(erExpectNumber, a[0]);
        const int32_t k = a[0]->ToIntRange(1, n);
        b = k - 1;
        e = k;
    }
    const ImageData& with = otherImage(a[1]);
    std::vector<FramePtr> frames(d.frames.begin(), d.frames.begin() + b);
    frames.insert(frames.end(), with.frames.begin(), with.frames.end());
    frames.insert(frames.end(), d.frames.begin() + e, d.frames.end());
    return framesImage(d, std::move(frames));
}

tlogoobject* pairValue(std::int64_t a, std::int64_t b) {
    ListBuilder l;
    Ref<tlogoobject> x = makeNumber(a), y = makeNumber(b);
    l.append(x.get());
    l.append(y.get());
    return l.finish();
}

tlogoobject* mImagesize(ProcessContext&, tlogoobject* s, tlogoobject**, int32_t) {
    const tLogoPicture* p = self(s).firstPicture();
    return p ? pairValue(p->width(), p->height()) : pairValue(0, 0);
}

tlogoobject* mDelay(ProcessContext&, tlogoobject* s, tlogoobject**, int32_t) {
    const tLogoPicture* p = self(s).firstPicture();
    return makeInt(p ? p->delay : 0);
}

tlogoobject* mHotspot(ProcessContext&, tlogoobject* s, tlogoobject**, int32_t) {
    const tLogoPicture* p = self(s).firstPicture();
    return p ? pairValue(p->hotX, p->hotY) : pairValue(0, 0);
}

// A copy in which every picture is changed by `change` (the bitmaps stay shared).
template <class F>
tlogoobject* everyPicture(const ImageData& d, F&& change) {
    std::vector<FramePtr> frames;
    frames.reserve(d.count());
    for (const FramePtr& f : d.frames) {
        auto copy = std::make_shared<tLogoFrame>(*f);
        for (tLogoPicture& p : copy->steps) change(p);
        frames.push_back(std::move(copy));
    }
    return framesImage(d, std::move(frames));
}

tlogoobject* mSetdelay(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    const int32_t delay = a[0]->ToIntRange(0, 2147483647);
    return everyPicture(self(s), [&](tLogoPicture& p) { p.delay = delay; });
}

tlogoobject* mSethotspot(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    if (!a[0]->IsList() || static_cast<tLogoList*>(a[0])->count() != 2) throw eLogoException(erExpectList2, a[0]);
    auto* l = static_cast<tLogoList*>(a[0]);
    const int32_t x = l->element->ToInt(), y = l->rest->element->ToInt();
    return everyPicture(self(s), [&](tLogoPicture& p) {
        p.hotX = x;
        p.hotY = y;
    });
}

// The words of image info are words of group "param" in the current language.
tlogoobject* paramWord(std::string_view key) { return makeRawWord(firstWord("param", key)); }

bool isParam(tlogoobject* v, std::string_view key) {
    if (!v->IsWord()) return false;
    std::string text = v->GetText();
    if (!text.empty() && text[0] == '"') text.erase(0, 1);
    for (const std::string& w : synonyms("param", key))
        if (sameName(w, text)) return true;
    return false;
}

tlogoobject* mImageinfo(ProcessContext&, tlogoobject* s, tlogoobject**, int32_t) {
    const ImageInfo& info = self(s).info;
    ListBuilder l;
    Ref<tlogoobject> items[] = {paramWord("style"),
                                paramWord(info.headingStyle ? "heading" : "frame"),
                                paramWord("zeroangle"),
                                info.zeroAngle == std::trunc(info.zeroAngle) && std::fabs(info.zeroAngle) < 2e9
                                    ? static_cast<tlogoobject*>(makeInt(static_cast<int32_t>(info.zeroAngle)))
                                    : makeReal(info.zeroAngle),
                                paramWord("loop"),
                                paramWord(info.loop ? "looptrue" : "loopfalse")};
    for (auto& i : items) l.append(i.get());
    return l.finish();
}

// setimageinfo: a property list of style, zeroangle and loop. Another name or value is erExpectWord
// (8); nothing changed gives the same image back.
tlogoobject* mSetimageinfo(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    if (!a[0]->IsList()) throw eLogoException(erExpectList, a[0]);
    ImageInfo info = self(s).info;
    for (auto* c = static_cast<tLogoList*>(a[0]); c && c->element; c = c->rest) {
        tlogoobject* name = c->element;
        if (!c->rest || !c->rest->element) throw eLogoException(erExpectWord, name);
        c = c->rest;
        tlogoobject* value = c->element;
        if (isParam(name, "style")) {
            if (isParam(value, "heading")) info.headingStyle = true;
            else if (isParam(value, "frame")) info.headingStyle = false;
            else throw eLogoException(erExpectWord, value);
        } else if (isParam(name, "zeroangle")) {
            if (!value->IsNumber() || !std::isfinite(value->ToReal())) throw eLogoException(erExpectWord, value);
            info.zeroAngle = static_cast<double>(value->ToReal());
        } else if (isParam(name, "loop")) {
            if (isParam(value, "looptrue")) info.loop = true;
            else if (isParam(value, "loopfalse")) info.loop = false;
            else throw eLogoException(erExpectWord, value);
        } else {
            throw eLogoException(erExpectWord, name);
        }
    }
    if (info == self(s).info) return s;
    ImageData out = self(s);
    out.info = info;
    return makeImage(std::move(out));
}

tlogoobject* mRotate(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    if (!a[0]->IsNumber()) throw eLogoException(erExpectNumber, a[0]);
    const LReal angle = a[0]->ToReal();
    if (!std::isfinite(angle)) throw eLogoException(erReal, a[0]);
    const double turn = normaliseAngle(static_cast<double>(angle));
    if (turn == 0) return s;
    return makeImage(rotateImage(self(s), turn));
}

tlogoobject* mTintcolour(ProcessContext&, tlogoobject* s, tlogoobject** a, int32_t) {
    const Rgb colour = static_cast<Rgb>(colourOfValue(a[0])) & kRgbMask;
    return makeImage(tintImage(self(s), colour));
}

const MethodRow kImageOperations[] = {
    {"count", 0, etFun, mCount},
    {"first", 0, etFun, mFirst},
    {"last", 0, etFun, mLast},
    {"butfirst", 0, etFun, mButfirst},
    {"butlast", 0, etFun, mButlast},
    {"pick", 0, etFun, mPick},
    {"item", 1, etFun, mItem},
    {"reverse", 0, etFun, mReverse},
    {"shuffle", 0, etFun, mShuffle},
    {"fput", 1, etFun, mFput},
    {"lput", 1, etFun, mLput},
    {"member?", 1, etFun, mMemberP},
    {"member", 1, etFun, mMember},
    {"=", 1, etRelOp, mEqual, true},
    {"<>", 1, etRelOp, mNotEqual, true},
    {"butitem", 1, etFun, mButitem},
    {"butmember", 1, etFun, mButmember},
    {"frommember", 1, etFun, mFrommember},
    {"replace", 2, etFun, mReplace},
    {"imagesize", 0, etFun, mImagesize},
    {"delay", 0, etFun, mDelay},
    {"setdelay", 1, etFun, mSetdelay},
    {"hotspot", 0, etFun, mHotspot},
    {"sethotspot", 1, etFun, mSethotspot},
    {"imageinfo", 0, etFun, mImageinfo},
    {"setimageinfo", 1, etFun, mSetimageinfo},
    {"rotate", 1, etFun, mRotate},
    {"tintcolour", 1, etFun, mTintcolour},
};

} // namespace

std::string tLogoImage::PrintText(bool) {
    if (data.count() == 1) return message("image1", std::to_string(data.frames[0]->count()));
    return message("image", std::to_string(data.count()));
}

bool tLogoImage::Equal(tlogoobject* other) {
    if (other == this) return true;
    if (!other || !other->IsImage()) return false;
    return data.frames == self(other).frames;
}

tLogoTab* tLogoImage::MethodTable() { return g_imageTable.get(); }

tlogoobject* tLogoImage::ForEachItem(int32_t i) {
    if (i < 0 || static_cast<std::size_t>(i) >= data.count()) return nullptr;
    return frameAsImage(data, static_cast<std::size_t>(i));
}

tLogoImage* makeImage(ImageData data) { return new tLogoImage(std::move(data)); }

const ImageData& imageInput(tlogoobject* v) {
    if (!v || !v->IsImage()) throw eLogoException(erExpectImage, v);
    return self(v);
}

tLogoImage* frameAsImage(const ImageData& image, std::size_t i) {
    ImageData out;
    out.info = image.info;
    out.frames.push_back(image.frames.at(i));
    return makeImage(std::move(out));
}

void buildImageMethodTable() {
    g_imageTable = std::make_unique<tLogoTab>();
    g_imageTable->shared = true;
    addMethods(*g_imageTable, kImageOperations);
}

} // namespace qm
