#pragma once

#include <memory>
#include <string>

#include "varmo/content/reader/IRefusalReason.h"
#include "varmo/content/reader/TypeReaderBase.h"

namespace Json {
class Value;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::panorama::data {
class PanoramaResultBase;
}

namespace varmo::app::config::reader {

// What the panorama service's two documents share: the whole answer is
// decoded inside read, and the completion runs exactly once before read
// returns, after the result code is set:
//   3  1 byte or less                 the null record (error code 3)
//   1  no JSON                        _getInvalidJsonData()
//   2  no "street_view" object, no
//      readable "cnt", "cnt" "0", or
//      no panorama (_makeResult)      the empty record (error code 2)
//   4  the same, for a reader that
//      refuses an answer without a
//      panorama (_refusesEmptyAnswer) the null record; getRefusal says what
//                                     was wrong (the content manager's line
//                                     for the refused body names it)
//   0  otherwise                      a new record, error code 0
// The scene manager reads the code in its completion; a malformed answer is
// a code, never an exception.
class WayscopeDocumentTypeReaderBase : public content::reader::TypeReaderBase,
                                       public content::reader::IRefusalReason {
public:
    using Record = std::shared_ptr<base::object::IObject>;

    static constexpr int kResultOk = 0;
    static constexpr int kResultNotJson = 1;
    static constexpr int kResultNoPanorama = 2;
    static constexpr int kResultEmpty = 3;
    static constexpr int kResultRefused = 4;
    // Before the first read.
    static constexpr int kResultUnread = 6;

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override;
    std::shared_ptr<base::object::IObject> const& getNullData() override { return _nullData; }
    // Also drops the null record and forgets the view.
    void release() override;
    virtual std::shared_ptr<base::object::IObject> const& getEmptyData() { return _emptyData; }

    // The code of the last read.
    int getResultCode() const { return _resultCode; }
    // Why the last read was refused (code 4); empty otherwise. The content
    // manager's line for the refused body names it.
    std::string const& getRefusal() const override { return _refusal; }
    view::IRenderView* getRenderView() const { return _view; }

protected:
    // `nullData` and `emptyData` are records of the class the reader makes;
    // their error codes become 3 and 2.
    WayscopeDocumentTypeReaderBase(content::ContentType const& contentType, view::IRenderView* view,
                                   std::shared_ptr<panorama::data::PanoramaResultBase> const& nullData,
                                   std::shared_ptr<panorama::data::PanoramaResultBase> const& emptyData);

    // The record of a document whose "street_view" object has a "cnt" other
    // than "0"; null when it has no panorama.
    virtual std::shared_ptr<panorama::data::PanoramaResultBase> _makeResult(
        Json::Value const& streetView) = 0;
    // What a body that is no JSON is answered with.
    virtual Record const& _getInvalidJsonData() = 0;
    // Whether an answer without a panorama is refused (code 4) rather than
    // answered with the empty record (code 2).
    virtual bool _refusesEmptyAnswer() const { return false; }

    // Set by _makeResult when it returns null: the member and what was wrong.
    std::string _refusal;

private:
    void _answer(Callback const& callback, int code, Record const& record);
    void _answerNoPanorama(Callback const& callback, std::string const& reason);

    view::IRenderView* _view;
    int _resultCode = kResultUnread;
    Record _nullData;
    Record _emptyData;
};

}  // namespace varmo::app::config::reader
