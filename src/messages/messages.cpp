// The message catalogue: every failure's words, English beside Japanese, each kind with
// what happened and, as the message's one closing sentence, what the user can do.
//
// Placeholders: {file} {other_file} {folder} {card} {other_card} {record} {field} {hole}
// {text} {other_text} {third_text} {value} {count} {limit} {offset} {signal} {reason},
// filled from the failure's facts (texts as shown_text shows them); {card_named} is the
// card as the user finds it (its file, its number from 1, its date and place). Elements
// count from 1, as --dump counts them. "[A|B]" shows A when every placeholder in A has a
// value, else B: a file, a folder or a card number is not always known.
#include "messages/messages.h"

#include <array>
#include <string_view>
#include <utility>

#include "failures/errors.h"
#include "records/values.h"
#include "system/cp932.h"
#include "system/system_words.h"

namespace kqv {
namespace {

// One wording in both languages, held as views. The views own nothing, so they must refer to
// string literals, which last as long as the program; that is also what lets every table here be
// built at compile time. The texts are patterns for fill_template, apart from a few that are
// returned or joined as they stand.
struct Words {
    std::string_view english;
    std::string_view japanese;

    // Any language other than Japanese gets the English text, so a language added to the enum
    // would read English until this choice is widened.
    std::string_view in(Language language) const {
        return language == Language::japanese ? japanese : english;
    }
};

// One entry of the catalogue. Both wordings are patterns filled from the same failure, so an
// action may use the failure's facts too, as fewer_cards does with {limit} and
// target_holds_version3 with {other_file}.
struct Row {
    // Not used to find the row: render_own and render_action index the catalogue by the kind's
    // number. The field is there so that catalogue_in_kind_order can prove at compile time that
    // index and kind agree.
    FailureKind kind;
    // In Japanese this ends with its own full stop, which embedded() strips when the sentence
    // becomes another's reason. The English has no closing stop, since "; " and the action follow
    // it.
    Words words;   // what happened
    Words action;  // what the user can do about it: the message's closing sentence
};

// Actions that several kinds share.
constexpr Words check_reading{
    "check that the file is there and that you may read it, then convert again",
    "ファイルがあって読めることを確かめてから、もう一度変換して下さい。"};
// The file_create row repeats this sentence word for word inside its own "[A|B]" section, because
// a section can hold only literal text. Change both together.
constexpr Words check_writing{
    "make sure there is room on the disk, that you may write there and that no other "
    "program holds the file, then convert again",
    "ディスクの空き、書き込みが許可されていること、ほかのプログラムがファイルを使っていない"
    "ことを確かめてから、もう一度変換して下さい。"};
// For states that the user's files do not cause, such as a record file opened twice or a record
// length of 0, and for the unworded kind, whose row has nothing more specific to advise.
constexpr Words report_fault{
    "keep the files as they are and report this message to the program's makers",
    "ファイルはそのままにして、このメッセージを開発元に知らせて下さい。"};
// Shared by the two kinds where a record's bytes are not there to read: the file ended before the
// record or in the middle of it.
constexpr Words nothing_writing{
    "make sure no other program is writing to the file, then convert again",
    "ほかのプログラムがファイルに書き込んでいないことを確かめてから、もう一度変換して下さい。"};
// For number failures that do not name a card. Rows whose words begin with {card_named} use
// correct_card instead, which can also point to the card itself.
constexpr Words correct_value{
    "correct the value in the version-3 program, then convert again",
    "バージョン 3 のプログラムでこの値を直してから、もう一度変換して下さい。"};
// Mentions --dump, an option of the batch tool, so each kind that uses this action also has an
// entry in windows_actions that replaces it for window users. A new row that takes correct_card
// needs such an entry as well.
constexpr Words correct_card{
    "correct the value in the version-3 program (or look at the card with --dump), then "
    "convert again",
    "バージョン 3 のプログラムでこの値を直してから (カードは --dump で確かめられます)、"
    "もう一度変換して下さい。"};
// The version-3 file is nothing but its cards, 450 bytes each, one after another.
constexpr Words fewer_cards{
    "split the file into files of at most {limit} cards (450 bytes each, one after "
    "another), then convert each",
    "ファイルを {limit} 枚までのファイルに分けてから (カードは 450 バイトずつ並んでいます)、"
    "1 つずつ変換して下さい。"};
// Shared by the target kinds where the path given names something other than an ordinary file: a
// folder, a path ending in a separator, a pipe or device, or a stream within a file.
constexpr Words give_file_name{"give the target a file name",
                               "変換先にはファイルの名前を指定して下さい。"};

// One row per failure kind, in the order of FailureKind.
constexpr std::array catalogue{
    Row{FailureKind::unworded, {"{text}", "{text}"}, report_fault},

    Row{FailureKind::file_open_to_read,
        {"'{file}'[ in the folder '{folder}']: cannot open to read: {reason}",
         "[フォルダー「{folder}」の]「{file}」を、読むために開けません。理由: {reason}。"},
        check_reading},
    // A working file (in `folder`) goes where the conversion is run, not where the user
    // chose to write.
    Row{FailureKind::file_create,
        {"'{file}'[ in the folder '{folder}']: cannot create: {reason}",
         "[フォルダー「{folder}」に]「{file}」を作れません。理由: {reason}。"},
        {"[run the conversion from a folder you can write to (for example the source's) "
         "rather than '{folder}'|make sure there is room on the disk, that you may write there "
         "and that no other program holds the file, then convert again]",
         "[「{folder}」ではなく、書き込みのできるフォルダー (変換元のフォルダーなど) で変換して"
         "下さい。|ディスクの空き、書き込みが許可されていること、ほかのプログラムがファイルを"
         "使っていないことを確かめてから、もう一度変換して下さい。]"}},
    Row{FailureKind::file_open_or_create,
        {"'{file}'[ in the folder '{folder}']: cannot open or create: {reason}",
         "[フォルダー「{folder}」の]「{file}」を、開くことも作ることもできません。理由: "
         "{reason}。"},
        check_writing},
    Row{FailureKind::file_read_length,
        {"'{file}'[ in the folder '{folder}']: cannot read the file's length: {reason}",
         "[フォルダー「{folder}」の]「{file}」の大きさを調べられません。理由: {reason}。"},
        check_reading},
    Row{FailureKind::file_read_permissions,
        {"'{file}'[ in the folder '{folder}']: cannot read the permissions: {reason}",
         "[フォルダー「{folder}」の]「{file}」のアクセス権を調べられません。理由: {reason}。"},
        check_reading},
    Row{FailureKind::file_set_permissions,
        {"'{file}'[ in the folder '{folder}']: cannot set the permissions: {reason}",
         "[フォルダー「{folder}」の]「{file}」のアクセス権を設定できません。理由: {reason}。"},
        check_writing},
    Row{FailureKind::file_set_new_permissions,
        {"'{file}'[ in the folder '{folder}']: cannot set the permissions of the new file: "
         "{reason}",
         "[フォルダー「{folder}」に作った]新しいファイル「{file}」のアクセス権を設定できません。"
         "理由: {reason}。"},
        check_writing},
    Row{FailureKind::file_read_at,
        {"'{file}'[ in the folder '{folder}']: cannot read at byte {offset}: {reason}",
         "[フォルダー「{folder}」の]「{file}」の {offset} バイト目から読み込めません。"
         "理由: {reason}。"},
        check_reading},
    Row{FailureKind::file_write_at,
        {"'{file}'[ in the folder '{folder}']: cannot write at byte {offset}: {reason}",
         "[フォルダー「{folder}」の]「{file}」の {offset} バイト目に書き込めません。"
         "理由: {reason}。"},
        check_writing},
    Row{FailureKind::file_set_length,
        {"'{file}'[ in the folder '{folder}']: cannot set the length: {reason}",
         "[フォルダー「{folder}」の]「{file}」の長さを変えられません。理由: {reason}。"},
        check_writing},
    Row{FailureKind::file_sync,
        {"'{file}'[ in the folder '{folder}']: cannot put the file on the disk (sync): {reason}",
         "[フォルダー「{folder}」の]「{file}」の内容をディスクに書き出せません。理由: {reason}。"},
        check_writing},
    Row{FailureKind::file_close,
        {"'{file}'[ in the folder '{folder}']: cannot close: {reason}",
         "[フォルダー「{folder}」の]「{file}」を閉じられません。理由: {reason}。"},
        check_writing},
    Row{FailureKind::file_copy_into,
        {"'{file}'[ in the folder '{folder}']: cannot copy '{other_file}' into it: {reason}",
         "「{other_file}」を[フォルダー「{folder}」の]「{file}」にコピーできません。"
         "理由: {reason}。"},
        check_writing},
    Row{FailureKind::file_delete,
        {"'{file}'[ in the folder '{folder}']: cannot delete: {reason}",
         "[フォルダー「{folder}」の]「{file}」を削除できません。理由: {reason}。"},
        check_writing},
    Row{FailureKind::file_replace,
        {"'{file}'[ in the folder '{folder}']: cannot replace it with the new file '{other_file}': "
         "{reason}",
         "[フォルダー「{folder}」の]「{file}」を、新しいファイル「{other_file}"
         "」で置き換えられません。"
         "理由: {reason}。"},
        check_writing},
    Row{FailureKind::file_look_up,
        {"'{file}'[ in the folder '{folder}']: cannot tell what is there: {reason}",
         "[フォルダー「{folder}」の]「{file}」に何があるのか調べられません。理由: {reason}。"},
        check_reading},
    Row{FailureKind::file_read_link,
        {"'{file}'[ in the folder '{folder}']: cannot read the link: {reason}",
         "[フォルダー「{folder}」の]リンク「{file}」を読めません。理由: {reason}。"},
        check_reading},
    Row{FailureKind::file_make_link,
        {"'{file}'[ in the folder '{folder}']: cannot make the link: {reason}",
         "[フォルダー「{folder}」に]リンク「{file}」を作れません。理由: {reason}。"},
        check_writing},
    Row{FailureKind::folder_tell_current,
        {"['{file}': ]cannot tell the current folder: {reason}",
         "現在のフォルダーが分かりません。理由: {reason}。"},
        {"start the program again from a folder that is there, then convert again",
         "あるフォルダーからプログラムを起動し直して、もう一度変換して下さい。"}},
    Row{FailureKind::folder_open_to_sync,
        {"'{file}': cannot open the folder to put its entries on the disk: {reason}",
         "フォルダー「{file}」の中身をディスクに書き出すために、フォルダーを開けません。"
         "理由: {reason}。"},
        check_writing},
    Row{FailureKind::folder_sync,
        {"'{file}': cannot put the folder's entries on the disk (sync): {reason}",
         "フォルダー「{file}」の中身をディスクに書き出せません。理由: {reason}。"},
        check_writing},
    Row{FailureKind::folder_open_to_lock,
        {"'{file}': cannot open the folder to lock it against other conversions: {reason}",
         "フォルダー「{file}」をほかの変換から守るために、フォルダーを開けません。"
         "理由: {reason}。"},
        check_writing},
    Row{FailureKind::folder_lock,
        {"'{file}': cannot lock the folder against other conversions: {reason}",
         "フォルダー「{file}」を、ほかの変換が使えないようにできません。理由: {reason}。"},
        check_writing},
    Row{FailureKind::file_operation,
        {"'{file}'[ in the folder '{folder}']: {text}: {reason}",
         "[フォルダー「{folder}」の]「{file}」: {text}: {reason}。"},
        {"check the file and that you may read it, then run the command again",
         "ファイルがあって読めることを確かめてから、もう一度実行して下さい。"}},

    Row{FailureKind::record_file_already_open,
        {"'{file}': open: a record file is already open on {other_file}",
         "「{file}」を開けません。このレコードファイルは、すでに「{other_file}」を開いています。"},
        report_fault},
    Row{FailureKind::record_length_zero,
        {"'{file}': open: record length 0", "「{file}」を開けません。レコードの長さが 0 です。"},
        report_fault},
    Row{FailureKind::record_file_not_open,
        {"'{file}': the record file is not open", "レコードファイル「{file}」は開いていません。"},
        report_fault},
    Row{FailureKind::record_number_bad,
        {"'{file}': record {record}: bad record number (records are numbered from 1)",
         "「{file}」のレコード番号 {record} は正しくありません (レコードは 1 から数えます)。"},
        report_fault},
    Row{FailureKind::record_image_size,
        {"'{file}': record {record}: image size differs from record length",
         "「{file}」のレコード {record}: 渡された大きさがレコードの長さと違います。"},
        report_fault},
    Row{FailureKind::record_past_end,
        {"'{file}': read record {record}: the record lies past the end of the file",
         "「{file}」のレコード {record} を読めません。ファイルの終わりより後にあります。"},
        nothing_writing},
    Row{FailureKind::record_cut_short,
        {"'{file}': read record {record}: the record is cut short by the end of the file "
         "({count} of {limit} bytes)",
         "「{file}」のレコード {record} を読めません。ファイルの終わりで途切れています "
         "({limit} バイトのうち {count} バイト)。"},
        nothing_writing},

    Row{FailureKind::number_radix_beyond_32_bits,
        {"the hexadecimal or octal number '{text}' is too large to be read",
         "16 進数か 8 進数の「{text}」は、大きすぎて読めません。"},
        correct_value},
    Row{FailureKind::number_beyond_real64,
        {"the number '{text}' is too large to be read", "数「{text}」は、大きすぎて読めません。"},
        correct_value},
    Row{FailureKind::value_beyond_int16,
        {"the value {value} is outside -32768 to 32767",
         "値 {value} は、-32768～32767 の範囲の外にあります。"},
        correct_value},
    Row{FailureKind::value_beyond_int32,
        {"the value {value} is outside -2147483648 to 2147483647",
         "値 {value} は、-2147483648～2147483647 の範囲の外にあります。"},
        correct_value},
    Row{FailureKind::value_beyond_real32,
        {"the value {value} is too large to be kept", "値 {value} は、大きすぎて扱えません。"},
        correct_value},

    Row{FailureKind::card_radix_beyond_32_bits,
        {"{card_named}, [hole {hole}, ]field {field}: the text '{text}' is a hexadecimal or "
         "octal number too large to be read",
         "{card_named}の[ {hole} 番ホールの] {field} 欄「{text}」は、16 進数か 8 "
         "進数として大きすぎて"
         "読めません。"},
        correct_card},
    Row{FailureKind::card_number_beyond_real64,
        {"{card_named}, [hole {hole}, ]field {field}: the text '{text}' is a number too large to "
         "be read",
         "{card_named}の[ {hole} 番ホールの] {field} "
         "欄「{text}」は、数として大きすぎて読めません。"},
        correct_card},
    Row{FailureKind::card_beyond_int16,
        {"{card_named}, [hole {hole}, ]field {field}: the text '{text}' is outside -32768 to "
         "32767, so it cannot be written to the version-4 file",
         "{card_named}の[ {hole} 番ホールの] {field} 欄「{text}」は、-32768～32767 "
         "の範囲の外にあり、"
         "バージョン 4 のファイルに書けません。"},
        correct_card},
    Row{FailureKind::card_beyond_real32,
        {"{card_named}, [hole {hole}, ]field {field}: the text '{text}' is too large to be "
         "written to the version-4 file",
         "{card_named}の[ {hole} 番ホールの] {field} 欄「{text}」は、大きすぎてバージョン 4 の"
         "ファイルに書けません。"},
        correct_card},
    Row{FailureKind::merged_sum_beyond_int16,
        {"{card_named} and its continuation, [card {other_card}|a card of unknown number], field "
         "{field}: the sum of the two texts '{text}' and '{other_text}', {value}, is outside "
         "-32768 to 32767, so it cannot be written to the version-4 file",
         "{card_named}と、その続きの[{other_card} 枚目のカード|番号の分からないカード]の {field} "
         "欄: 「{text}」と「{other_text}」の和 {value} は、-32768～32767 の範囲の外にあり、"
         "バージョン 4 のファイルに書けません。"},
        correct_card},
    Row{FailureKind::merged_adjusted_total_beyond_int16,
        {"{card_named} and its continuation, [card {other_card}|a card of unknown number], field "
         "{field}: adjusted_total '{text}' plus the continuation's total2 '{other_text}' less "
         "half of allowance '{third_text}' gives {value}, which is outside -32768 to 32767, so "
         "it cannot be written to the version-4 file",
         "{card_named}と、その続きの[{other_card} 枚目のカード|番号の分からないカード]の {field} "
         "欄: adjusted_total「{text}」に続きのカードの total2「{other_text}」を足し、allowance"
         "「{third_text}」の半分を引いた値 {value} は、-32768～32767 の範囲の外にあり、"
         "バージョン 4 のファイルに書けません。"},
        correct_card},

    Row{FailureKind::date_key_beyond_32_bits,
        {"{card_named}: the date year '{text}', month '{other_text}', day '{third_text}' cannot "
         "be put in date order: {reason}",
         "{card_named}の日付 (年「{text}」、月「{other_text}」、日「{third_text}」) では、"
         "日付の順に並べられません (理由: {reason})。"},
        {"correct the card's date in the version-3 program (or look at the card with --dump), "
         "then convert again",
         "バージョン 3 のプログラムでカードの日付を直してから (カードは --dump で確かめられます)、"
         "もう一度変換して下さい。"}},
    Row{FailureKind::too_many_cards_to_order,
        {"['{file}', ]the file holds {count} cards; date ordering handles at most {limit}",
         "[「{file}」には|ファイルには] {count} 枚のカードがあります。日付の順に並べられるのは "
         "{limit} 枚までです。"},
        fewer_cards},

    Row{FailureKind::no_source_chosen,
        {"no source file was chosen", "変換元のファイルが選ばれていません。"},
        {"choose the version-3 file to convert, then convert again",
         "変換するバージョン 3 のファイルを選んでから、もう一度変換して下さい。"}},
    Row{FailureKind::no_target_chosen,
        {"no target file was chosen", "変換先のファイルが選ばれていません。"},
        {"choose the version-4 file to write, then convert again",
         "書き込むバージョン 4 のファイルを選んでから、もう一度変換して下さい。"}},
    Row{FailureKind::not_whole_cards,
        {"'{file}': not a version-3 file: its size, {count} bytes, is not a whole number of "
         "{limit}-byte cards",
         "「{file}」は、バージョン 3 のファイルではありません。大きさ ({count} バイト) が、"
         "{limit} バイトのカードの整数倍ではありません。"},
        {"choose a version-3 file (.KQV) as the source",
         "変換元には、バージョン 3 のファイル (.KQV) を選んで下さい。"}},
    Row{FailureKind::cut_off_card,
        {"'{file}' ends with {limit} bytes that are not a whole card (it may have been cut off "
         "when it was copied); its {count} whole cards before them can be converted",
         "「{file}」の終わりの {limit} バイトは、カード 1 枚分に足りません (コピーの途中で"
         "切れたのかもしれません)。その前の {count} 枚のカードは変換できます。"},
        {"choose a complete copy of the file, or convert its whole cards alone, leaving the rest "
         "out (the batch tool's --whole-cards)",
         "完全なファイルを選ぶか、足りない部分を除いてカードだけを変換して (コマンド版の "
         "--whole-cards) 下さい。"}},
    Row{FailureKind::too_many_cards,
        {"'{file}': holds {count} cards; at most {limit} cards can be converted",
         "「{file}」には {count} 枚のカードがあります。変換できるのは {limit} 枚までです。"},
        fewer_cards},
    Row{FailureKind::source_changed_while_read,
        {"'{file}': the file changed while it was read ({count} bytes expected)",
         "「{file}」は、読み込んでいる間に変わりました ({count} バイトのはずでした)。"},
        {"convert it again when nothing else is writing to it",
         "ほかに書き込んでいるものが無いときに、もう一度変換して下さい。"}},
    Row{FailureKind::same_file,
        {"the source '{file}' and the target '{other_file}' are the same file",
         "変換元「{file}」と変換先「{other_file}」は同じファイルです。"},
        {"choose another file as the target", "変換先には別のファイルを選んで下さい。"}},
    Row{FailureKind::is_working_file,
        {"'{file}' is the working file '{other_file}' in the folder '{folder}', which the "
         "conversion replaces",
         "「{file}」は、フォルダー「{folder}」の作業ファイル「{other_file}」で、変換の間に"
         "置き換えられます。"},
        {"choose another file or folder", "別のファイルかフォルダーを選んで下さい。"}},
    Row{FailureKind::folder_at_working_name,
        {"a folder named '{file}' in the folder '{folder}' stands where the conversion keeps "
         "its working file",
         "フォルダー「{folder}」に、作業ファイルと同じ名前のフォルダー「{file}」があります。"},
        {"move or rename the folder, then convert again",
         "そのフォルダーを移すか名前を変えてから、もう一度変換して下さい。"}},
    Row{FailureKind::target_is_folder,
        {"the target '{file}' is a folder", "変換先「{file}」はフォルダーです。"},
        give_file_name},
    Row{FailureKind::target_names_folder,
        {"the target '{file}' ends with a folder separator, so it names a folder, not a file",
         "変換先「{file}」は区切り文字で終わっているため、ファイルではなくフォルダーを指して"
         "います。"},
        give_file_name},
    Row{FailureKind::target_not_regular,
        {"the target '{file}' is not a regular file (a pipe, a device or the like)",
         "変換先「{file}」は、通常のファイルではありません (パイプやデバイスなど)。"},
        give_file_name},
    Row{FailureKind::target_not_file_name,
        {"the target '{file}' names a device or a stream within a file, not a file",
         "変換先「{file}"
         "」は、ファイルではなく、デバイスかファイルの中のストリームを指しています。"},
        give_file_name},
    Row{FailureKind::target_folder_missing,
        {"there is no folder '{folder}' to hold the target '{file}'",
         "変換先「{file}」を入れるフォルダー「{folder}」がありません。"},
        {"choose a target in a folder that exists (or make the folder), then convert again",
         "あるフォルダーの中に変換先を選ぶか、フォルダーを作ってから、もう一度変換して下さい。"}},
    Row{FailureKind::backup_left_behind,
        {"'{file}' in the folder '{folder}' holds a version-4 file of {count} records, left by "
         "an earlier conversion that was cut off: a copy of that conversion's target, which may "
         "be its only copy if the target is gone",
         "フォルダー「{folder}」の「{file}」には、{count} 件のレコードのバージョン 4 のファイルが"
         "入っています。途中で止まった以前の変換が残した変換先の控えで、その変換先が無くなって"
         "いれば、これが唯一の控えかもしれません。"},
        {"rename it to a name ending in .KQ4 to keep it (or move it away), or delete it, then "
         "convert again",
         "残すときは .KQ4 で終わる名前に変えるか別の場所に移し、要らなければ削除してから、"
         "もう一度変換して下さい。"}},
    Row{FailureKind::backup_left_empty,
        {"'{file}' in the folder '{folder}' is an empty file, left by an earlier conversion "
         "that was cut off before it copied its target, or made by another program; "
         "conversions keep the copy of their target under that name",
         "フォルダー「{folder}」の「{file}」は、空のファイルです。以前の変換が変換先を写す前に"
         "止まって残したか、ほかのプログラムが作ったものです。変換は、変換先の控えをこの名前で"
         "作ります。"},
        {"delete it (or move it away), then convert again",
         "削除するか別の場所に移してから、もう一度変換して下さい。"}},
    Row{FailureKind::backup_left_other,
        {"'{file}' in the folder '{folder}' is not a version-4 file[ ({count} bytes)]: an "
         "unfinished copy left by an earlier conversion that was cut off, or something of "
         "another program's; conversions keep the copy of their target under that name",
         "フォルダー「{folder}」の「{file}」は、バージョン 4 のファイルではありません[ ({count} "
         "バイト)]。途中で止まった以前の変換が残した書きかけの控えか、ほかのプログラムのもの"
         "です。変換は、変換先の控えをこの名前で作ります。"},
        {"look at it, and rename it or move it away to keep it, or delete it, then convert "
         "again",
         "中身を確かめ、残すときは名前を変えるか別の場所に移し、要らなければ削除してから、"
         "もう一度変換して下さい。"}},
    Row{FailureKind::folder_busy,
        {"another conversion is running in the folder '{folder}'",
         "フォルダー「{folder}」で、別の変換が実行中です。"},
        {"convert again when it has finished", "それが終わってから、もう一度変換して下さい。"}},
    Row{FailureKind::target_holds_version3,
        {"the target '{file}' holds {count} version-3 cards, which converting would replace",
         "変換先「{file}」には、バージョン 3 のカードが {count} 枚入っています。変換すると、"
         "それが置き換えられてしまいます。"},
        {"choose a version-4 name for the target, such as '{other_file}'",
         "変換先には、「{other_file}」のようなバージョン 4 の名前を選んで下さい。"}},
    Row{FailureKind::source_is_version4,
        {"'{file}' is already a version-4 file ({count} records); there is nothing to convert",
         "「{file}」は、すでにバージョン 4 のファイルです ({count} 件のレコード)。"
         "変換するものはありません。"},
        {"choose a version-3 file (.KQV) as the source",
         "変換元には、バージョン 3 のファイル (.KQV) を選んで下さい。"}},
    Row{FailureKind::target_exists,
        {"the target '{file}' already exists, and only new files are made unless replacing "
         "is asked for",
         "変換先「{file}」はすでにあります。置き換えを指示したときのほかは、新しいファイルだけを"
         "作ります。"},
        {"choose another target, or ask for replacing ({text}) and convert again",
         "別の変換先を選ぶか、置き換えを指示して ({text}) もう一度変換して下さい。"}},
    Row{FailureKind::shared_target,
        {"'{file}' would give the target '{other_file}', as another of the files given would; "
         "neither is converted",
         "「{file}」の変換先「{other_file}」は、ほかに指定したファイルの変換先と同じです。"
         "どちらも変換しません。"},
        {"convert them one at a time, each to a name of its own",
         "1 つずつ、別の名前の変換先に変換して下さい。"}},
    Row{FailureKind::no_match,
        {"no file matches '{file}'", "「{file}」に合うファイルがありません。"},
        {"check the pattern and the folder, then convert again",
         "パターンとフォルダーを確かめてから、もう一度変換して下さい。"}},

    Row{FailureKind::out_of_memory,
        {"not enough memory to convert[ '{file}']",
         "メモリーが足りないため、[「{file}」を]変換できません。"},
        {"close other programs, then convert again",
         "ほかのプログラムを終了してから、もう一度変換して下さい。"}},

    Row{FailureKind::interrupted,
        {"the conversion was interrupted ({signal}) and undone",
         "変換は中断されました ({signal})。変換は取り消しました。"},
        {"convert again when you are ready", "変換するときは、もう一度変換して下さい。"}},
    Row{FailureKind::stopped,
        {"the conversion was stopped and undone", "変換を中止しました。変換は取り消しました。"},
        {"convert again when you are ready", "変換するときは、もう一度変換して下さい。"}},
};

// Compares each row's kind with its position, during compilation. The renderers read
// catalogue[kind] without searching or checking, so a row out of place would give one failure the
// words of another.
constexpr bool catalogue_in_kind_order() {
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        // Relies on FailureKind numbering its kinds from 0 without gaps; the first row, unworded,
        // must therefore have the value 0.
        if (static_cast<std::size_t>(catalogue[i].kind) != i)
            return false;
    }
    return true;
}
// A swapped, doubled or skipped row in the middle stops the build here. Rows lacking at the end
// pass this check, as those before them still match their positions; the next assertion covers
// that case.
static_assert(catalogue_in_kind_order(), "one row per failure kind, in the enum's order");
// Without the last row, the order check would still hold, yet catalogue[stopped] would read past
// the array. This line takes stopped as the last kind: when a kind is added after it, name that
// kind here, or the new one could go without a row unnoticed.
static_assert(catalogue.size() == static_cast<std::size_t>(FailureKind::stopped) + 1);

// What became of a run's target ({file}).
constexpr Words outcome_words(const TargetOutcome& outcome) {
    // The choice depends on the state and, for two of the three states, on whether a target
    // existed before the run. The switch has no default, so that a compiler can warn when a new
    // state has no words.
    switch (outcome.state) {
        case TargetState::unchanged:
            // "Was not changed" would be misleading for a file that was never there, so a target
            // that did not exist before is described as not made.
            if (!outcome.existed) {
                return {"no file was made at the target '{file}'",
                        "変換先「{file}」には、ファイルを作っていません。"};
            }
            return {"the target '{file}' was not changed",
                    "変換先のファイル「{file}」は変更していません。"};
        // The same words serve a new and a replaced target: once the conversion is complete and on
        // the disk, what was there before makes no difference to the user.
        case TargetState::converted:
            return {"the target '{file}' holds the new conversion, complete",
                    "変換先のファイル「{file}」には、変換の結果がすべて書き込まれています。"};
        case TargetState::converted_not_on_disk:
            // What a power cut can bring back depends on what the name stood for before: nothing,
            // so the target may be gone, or an older file, which the words after this block
            // describe.
            if (!outcome.existed) {
                return {
                    "the new conversion has the target's name '{file}', but that may not "
                    "be on the disk yet: after a power cut or a restart the target may be "
                    "gone",
                    "変換の結果は変換先「{file}」の名前になりましたが、そのことがまだディスクに"
                    "書き込まれていないかもしれません。電源が切れたり再起動したりすると、変換先"
                    "が無くなっているかもしれません。"};
            }
            return {
                "the target '{file}' holds the new conversion, but that may not be on the "
                "disk yet: after a power cut or a restart it may hold the file it held "
                "before",
                "変換先のファイル「{file}」には変換の結果が入っていますが、そのことがまだ"
                "ディスクに書き込まれていないかもしれません。電源が切れたり再起動したりすると"
                "、変換前のファイルに戻っているかもしれません。"};
    }
    // Reached only with a state that none of the cases names. Both texts are then empty, and
    // render_outcome adds no sentence about the target itself.
    return {};
}

// A file of the run's own that its undo could not remove: {file} in {folder}, {reason}.
constexpr Words left_file_words(LeftFileKind kind) {
    // The kind decides what the user is told about deleting the file. These texts are the only
    // place where that advice is given, so a new kind of left file needs a case that says what the
    // file holds and whether it can be spared.
    switch (kind) {
        // The advice to delete is tied to checking the target first, because this copy holds the
        // target's earlier contents.
        case LeftFileKind::backup:
            return {
                "'{file}' in the folder '{folder}' could not be removed ({reason}); it is a "
                "copy of the target as it was before the conversion, which may be deleted once "
                "you have checked the target",
                "フォルダー「{folder}」の「{file}」を削除できませんでした (理由: {reason})。"
                "これは変換前の変換先の控えで、変換先を確かめた後なら削除してかまいません。"};
        // May be deleted without conditions: it holds the source's cards merely in another order,
        // and the source itself is a separate file.
        case LeftFileKind::working_copy:
            return {
                "'{file}' in the folder '{folder}' could not be removed ({reason}); it holds "
                "the source's cards in date order and may be deleted",
                "フォルダー「{folder}」の「{file}」を削除できませんでした (理由: {reason})。"
                "これは日付の順に並べた変換元のカードの作業ファイルで、削除してかまいません。"};
        case LeftFileKind::new_target:
            return {
                "'{file}' in the folder '{folder}' could not be removed ({reason}); it holds "
                "an unfinished conversion and may be deleted",
                "フォルダー「{folder}」の「{file}」を削除できませんでした (理由: {reason})。"
                "これは途中までの変換結果で、削除してかまいません。"};
        // Set apart from new_target because this file is finished. It can be put to use by
        // renaming it, so the text offers that before deletion, whereas the unfinished one is only
        // worth deleting.
        case LeftFileKind::complete_new_target:
            return {
                "'{file}' in the folder '{folder}' could not be removed ({reason}); it holds "
                "the new conversion, complete, but did not take the target's name, and may be "
                "renamed to a name ending in .KQ4 and used, or deleted",
                "フォルダー「{folder}」の「{file}」を削除できませんでした (理由: {reason})。"
                "これは最後まで書き終えた変換結果ですが、変換先の名前にはなっていません。"
                ".KQ4 で終わる名前に変えれば使えます。削除してもかまいません。"};
        // The one kind that is kept rather than failing to be removed. Its text has no {reason},
        // so a LeftFile of this kind needs no `why`.
        case LeftFileKind::backup_kept:
            return {
                "'{file}' in the folder '{folder}' is kept: it is a copy of the target as it "
                "was before the conversion, which may be deleted once you have checked that the "
                "target holds the new conversion",
                "フォルダー「{folder}」の「{file}」は残してあります。これは変換前の変換先の"
                "控えで、変換先に変換の結果が入っていることを確かめた後なら削除してかまいません。"};
    }
    // For a value outside the cases above. render_outcome would then add its separator with
    // nothing after it.
    return {};
}

// The windows' actions where a row's points to the batch tool: a card's failure lists
// every card in the box's details, and the box's button converts the whole cards.
struct WindowsAction {
    // The key that render_action searches by. Unlike in the catalogue, a row's position means
    // nothing here, so rows can be added in any order.
    FailureKind kind;
    Words action;
};
// Takes the place of correct_card for window users. It relies on the details text, made by
// card_failures_details, to list the cards, where correct_card sends the reader to --dump.
constexpr Words correct_card_in_window{
    "correct the value in the version-3 program (the details list every card that cannot "
    "be converted), then convert again",
    "バージョン 3 のプログラムでこの値を直してから (変換できないカードは、すべて詳細に示し"
    "ます)、もう一度変換して下さい。"};
// Holds only the kinds whose catalogue action names an option of the batch tool; every other kind
// keeps its catalogue action in the windows too. Keep one entry per kind: render_action goes
// through the whole list, so a second entry for a kind would override the first.
constexpr std::array windows_actions{
    WindowsAction{FailureKind::card_radix_beyond_32_bits, correct_card_in_window},
    WindowsAction{FailureKind::card_number_beyond_real64, correct_card_in_window},
    WindowsAction{FailureKind::card_beyond_int16, correct_card_in_window},
    WindowsAction{FailureKind::card_beyond_real32, correct_card_in_window},
    WindowsAction{FailureKind::merged_sum_beyond_int16, correct_card_in_window},
    WindowsAction{FailureKind::merged_adjusted_total_beyond_int16, correct_card_in_window},
    WindowsAction{
        FailureKind::date_key_beyond_32_bits,
        {"correct the card's date in the version-3 program, then convert again",
         "バージョン 3 のプログラムでカードの日付を直してから、もう一度変換して下さい。"}},
    WindowsAction{
        FailureKind::cut_off_card,
        {"choose a complete copy of the file, or convert its whole cards alone, "
         "leaving the rest out (the button 'Convert the cards alone')",
         "完全なファイルを選ぶか、「カードだけを変換」で、足りない部分を除いてカードだけを"
         "変換して下さい。"}},
};

// A failure with what became of the target, and with what the user can do.
constexpr Words with_outcome{"{message}; {outcome}", "{message}\n{outcome}"};
// The English needs "; " between the parts, while a Japanese message already ends with its full
// stop and the action can follow directly. For no_source_chosen the English gives "no source file
// was chosen; choose the version-3 file to convert, then convert again".
constexpr Words with_action{"{message}; {action}", "{message}{action}"};
// Differs from with_action in Japanese alone: the outcome stands on a line of its own there, so
// the action starts a new line as well.
constexpr Words with_outcome_and_action{"{message}; {action}", "{message}\n{action}"};

// A card by its number in the source and by the date and place it holds.
constexpr Words card_named_words{
    "['{file}', ][card {card}|a card of unknown number][ ({card_date_place})]",
    "[「{file}」の ][{card} 枚目のカード|番号の分からないカード][ ({card_date_place})]"};
// Two sections, each dropped when its value is lacking. With both, the English reads "1995/04/12,
// 'place'"; with the date alone, "1995/04/12". A place alone would keep the leading ", ", which
// date_and_place puts right afterwards.
constexpr Words date_place_words{"[{date}][, '{place}']", "[{date}][、「{place}」]"};

// A short phrase that fits after a colon, or after 理由 in Japanese, and so has no full stop: the
// row that uses it as {reason} brings its own punctuation.
constexpr Words problem_words(FileProblem problem) {
    switch (problem) {
        case FileProblem::is_folder:
            return {"it is a folder", "フォルダーです"};
        case FileProblem::is_pipe:
            return {"it is a pipe (FIFO)", "パイプです"};
        case FileProblem::is_device:
            return {"it is a device", "デバイスです"};
        case FileProblem::is_socket:
            return {"it is a socket", "ソケットです"};
        case FileProblem::not_regular:
        // reason_of does not ask for words when the problem is none. The case is listed so that
        // the switch names the value, and it shares the general answer below.
        case FileProblem::none:
            break;
    }
    return {"it is not a regular file", "通常のファイルではありません"};
}

// The Japanese words for the common system errors; others keep the system's text.
struct SystemErrorRow {
    // Compared through std::make_error_code, so a row matches an error of the generic category
    // only, not a platform code that happens to have the same number.
    std::errc error;
    std::string_view japanese;
};
// Searched from the top by system_error_text, and only for Japanese; English takes the system's
// own message. Two conditions may share their words, as the two busy ones do, since the user can
// do the same about both. An error without a row still gets a text, with its number added.
constexpr std::array system_errors{
    SystemErrorRow{std::errc::no_such_file_or_directory, "ファイルまたはフォルダーがありません"},
    SystemErrorRow{std::errc::permission_denied, "アクセスが許可されていません"},
    SystemErrorRow{std::errc::operation_not_permitted, "この操作は許可されていません"},
    SystemErrorRow{std::errc::no_space_on_device, "ディスクに空きがありません"},
    SystemErrorRow{std::errc::read_only_file_system, "読み取り専用の場所です"},
    SystemErrorRow{std::errc::is_a_directory, "フォルダーです"},
    SystemErrorRow{std::errc::not_a_directory, "パスの途中に、フォルダーでないものがあります"},
    SystemErrorRow{std::errc::io_error, "ディスクの読み書きでエラーが起きました"},
    SystemErrorRow{std::errc::file_too_large, "ファイルが大きすぎます"},
    SystemErrorRow{std::errc::file_exists, "同じ名前のものがすでにあります"},
    SystemErrorRow{std::errc::device_or_resource_busy, "ほかで使われています"},
    SystemErrorRow{std::errc::text_file_busy, "ほかで使われています"},
    SystemErrorRow{std::errc::too_many_symbolic_link_levels, "リンクが多すぎるか、循環しています"},
    SystemErrorRow{std::errc::filename_too_long, "名前が長すぎます"},
    SystemErrorRow{std::errc::directory_not_empty, "フォルダーが空ではありません"},
    SystemErrorRow{std::errc::cross_device_link, "別のドライブ (ファイルシステム) にあります"},
    SystemErrorRow{std::errc::too_many_files_open, "開いているファイルが多すぎます"},
    SystemErrorRow{std::errc::too_many_files_open_in_system, "開いているファイルが多すぎます"},
    SystemErrorRow{std::errc::not_enough_memory, "メモリーが足りません"},
    SystemErrorRow{std::errc::invalid_argument, "この操作には使えない値です"},
    SystemErrorRow{std::errc::no_such_device_or_address, "装置がありません"},
    SystemErrorRow{std::errc::no_such_device, "装置がありません"},
    SystemErrorRow{std::errc::resource_unavailable_try_again, "一時的に使えません"},
};

// The platform's own codes for the common errors (std::system_category: GetLastError's
// numbers on Windows).
constexpr Words common_system_error_words(CommonSystemError error) {
    // These words come before the system's own message in both languages, so each case needs an
    // English text as well, unlike the rows of system_errors.
    switch (error) {
        case CommonSystemError::file_not_found:
            return {"the file was not found", "ファイルが見つかりません"};
        case CommonSystemError::path_not_found:
            return {"the path was not found (a folder or drive on the way is not there)",
                    "パスが見つかりません (途中のフォルダーかドライブがありません)"};
        case CommonSystemError::access_denied:
            return {"access is denied", "アクセスが拒否されました"};
        // Kept apart from in_use although both point to another program: this text names the
        // sharing violation, which helps a reader who looks the error up.
        case CommonSystemError::sharing_violation:
            return {"another program has the file open (sharing violation)",
                    "ほかのプログラムがファイルを開いています (共有違反)"};
        case CommonSystemError::in_use:
            return {"the file is in use by another program",
                    "ファイルはほかのプログラムが使用中です"};
        case CommonSystemError::disk_full:
            return {"the disk is full", "ディスクに空きがありません"};
        case CommonSystemError::name_too_long:
            return {"the name or path is too long", "名前かパスが長すぎます"};
        case CommonSystemError::not_ready:
            return {"the drive is not ready", "ドライブの準備ができていません"};
        case CommonSystemError::already_exists:
            return {"something of that name already exists", "同じ名前のものがすでにあります"};
        case CommonSystemError::write_protected:
            return {"the medium is write-protected", "書き込み禁止のメディアです"};
        case CommonSystemError::bad_name:
            return {"the name is not one the file system can take",
                    "ファイルシステムが使えない名前です"};
    }
    // For a value that none of the cases names; the reason is then an empty text rather than an
    // absent one.
    return {};
}

// The system's own words for an error the catalogue does not word, with its number.
constexpr Words system_error_with_number{"{text}", "{text} (エラー番号 {count})"};
// For errors outside the generic category. The number is shown in English as well, so that the
// code can be looked up even when the system's message says little.
constexpr Words platform_error_with_number{"{text} (system error {count})",
                                           "{text} (エラー番号 {count})"};

// The prefix for a whole rendered message. each_failed_line puts the source's name in front of it,
// giving "'a.KQV': error: ...".
constexpr Words error_line_words{"error: {message}", "エラー: {message}"};
// The closing section depends on {left_out}, which counts_line supplies only when it is not 0.
// With 17 bytes left out, the English ends "; the last 17 bytes, not a whole card, were left out";
// with none, it stops after "records written".
constexpr Words summary_words{
    "{cards_read} cards read, {continuations_merged} continuations merged, {records_written} "
    "records written[; the last {left_out} bytes, not a whole card, were left out]",
    "{cards_read} 枚のカードを読み、{continuations_merged} 枚の続きのカードをまとめて、"
    "{records_written} 件のレコードを書きました[。最後の {left_out} バイトは、カード 1 枚分に"
    "足りないため除きました]"};

// Uses the same placeholder names as summary_words, which lets counts_line fill either. The
// wording is conditional throughout, as a check writes no file.
constexpr Words check_summary_words{
    "{cards_read} cards read, {continuations_merged} continuations would be merged, "
    "{records_written} records would be written[; the last {left_out} bytes, not a whole card, "
    "would be left out]",
    "{cards_read} 枚のカードを読みました。変換すると、{continuations_merged} 枚の続きのカードを"
    "まとめて、{records_written} 件のレコードを書くことになります[。最後の {left_out} バイトは"
    "、カード 1 枚分に足りないため除きます]"};
// The two languages take the numbers in opposite order. That works because placeholders are filled
// by name, not by position.
constexpr Words check_failures_words{"{count} of {cards_read} cards cannot be converted",
                                     "{cards_read} 枚のカードのうち、{count} 枚は変換できません"};
// {summary} is a finished line from summary_line. Values are inserted without being scanned again,
// so neither that line nor a file name with braces or brackets can be mistaken for a pattern.
constexpr Words each_converted_words{"'{file}' -> '{other_file}': {summary}",
                                     "「{file}」→「{other_file}」: {summary}"};
constexpr Words each_failed_words{"'{file}': {message}", "「{file}」: {message}"};
constexpr Words each_total_words{"{converted} of {count} files converted",
                                 "{count} 個のファイルのうち {converted} 個を変換しました"};

// For an interrupt that came too late to undo anything. FailureKind::interrupted, by contrast,
// tells the user that the conversion was undone.
constexpr Words interrupted_after_words{
    "interrupted ({signal}) after the conversion was complete: the target '{file}' holds "
    "the new conversion",
    "変換が終わった後に中断されました ({signal})。変換先のファイル「{file}」には、"
    "変換の結果がすべて書き込まれています。"};

// Turns "no text" into "no value", which is what makes fill_template drop a section or take its
// second choice. An empty string returned as a value would leave traces such as "in the folder
// ''".
std::optional<std::string> non_empty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Cards count from 1, so 0 or less means that the number is not known. The absent value then
// selects "a card of unknown number" in the patterns that offer it.
std::optional<std::string> card_number(std::int64_t record) {
    return record > 0 ? std::optional<std::string>(std::to_string(record)) : std::nullopt;
}

// A text of the card as the user reads it: without the field's fill, decoded from Shift-JIS
// where it can be, else shown byte by byte.
std::string card_text(std::string_view raw) {
    // Trimmed before decoding, so that a field of nothing but spaces comes out empty.
    // date_and_place relies on that to tell an absent date or place.
    const std::string_view trimmed = trim_spaces(raw);
    try {
        // May throw where the system has no CP932 decoder. Only Error is caught: a message about a
        // failure should still appear with the bytes shown plainly, while other exceptions, such
        // as lack of memory, go on to the caller.
        DecodedText decoded = cp932_to_utf8(trimmed);
        // A text with even one undecodable byte is given up as a whole and shown through
        // shown_text. The replacement characters of a partial decoding would hide which bytes the
        // card holds.
        if (!decoded.had_invalid)
            return std::move(decoded.utf8);
    } catch (const Error&) {
        // no decoder on this system: the bytes as they are
    }
    return shown_text(trimmed);
}

// The card's date as its three fields hold it ("1995/04/12") and its place.
std::string date_and_place(const CardDatePlace& card, Language language) {
    // The three parts are kept as texts, not read as numbers: this line often explains a card
    // whose values are wrong, so it must show what the card holds, "04" or a stray letter alike.
    const std::string year = card_text(card.year);
    const std::string month = card_text(card.month);
    const std::string day = card_text(card.day);
    // The date counts as absent only when all three parts are empty. If one is lacking, the
    // slashes stay and show the gap: year "1995", no month and day "12" give "1995//12".
    const std::string date =
        year.empty() && month.empty() && day.empty() ? "" : year + "/" + month + "/" + day;
    const std::string place = card_text(card.place);
    // Both sections are filled from local texts. An empty text is passed as no value through
    // non_empty, so the section and its punctuation go together.
    std::string words = fill_template(date_place_words.in(language),
                                      [&](std::string_view name) -> std::optional<std::string> {
                                          if (name == "date")
                                              return non_empty(date);
                                          if (name == "place")
                                              return non_empty(place);
                                          return std::nullopt;
                                      });
    // No date but a place: the place alone, without the separator before it.
    if (date.empty() && !place.empty())
        words = language == Language::japanese ? "「" + place + "」" : "'" + place + "'";
    // Empty when the card has neither date nor place. value_of then reports no value, and the
    // card's name goes without its parentheses.
    return words;
}

// Declared ahead because the functions below call one another: value_of needs card_named for
// {card_named}, and card_named fills its own pattern through value_of. This ends because
// card_named_words does not itself contain {card_named}; keep it that way.
std::optional<std::string> value_of(const Failure& failure, Language language,
                                    std::string_view name);

// The second circle: render_own asks value_of, which asks reason_of, which renders a cause with
// render_own again. It goes one level deeper per cause, so a chain of causes must come to an end.
std::string render_own(const Failure& failure, Language language);

// Names the card by whatever is known of it. File "a.KQV", card 7 and the date 1995/04/12 without
// a place give "'a.KQV', card 7 (1995/04/12)"; with nothing known, what remains is "a card of
// unknown number".
std::string card_named(const Failure& failure, Language language) {
    return fill_template(card_named_words.in(language),
                         [&](std::string_view name) { return value_of(failure, language, name); });
}

// A failure's words as the reason within another's sentence: without a closing full stop.
std::string embedded(const Failure& failure, Language language) {
    // Uses render_own, not render: the inner failure's outcome and action would otherwise land in
    // the middle of the outer sentence, and the action must be the message's last sentence.
    std::string words = render_own(failure, language);
    constexpr std::string_view full_stop = "。";
    // The Japanese rows put their own full stop after {reason}, so an inner sentence that kept its
    // stop would produce two in a row.
    if (std::string_view(words).ends_with(full_stop))
        words.resize(words.size() - full_stop.size());
    // The stop is cut by its length in bytes, three in UTF-8, so no part of the character is left
    // behind. A text without it, such as an English one, is returned unchanged.
    return words;
}

// Picks one reason, the most specific first: another failure, then what the file was found to be,
// then the system's error, then a ready-made text. When several are set, the later ones are not
// shown.
std::optional<std::string> reason_of(const Failure& failure, Language language) {
    if (failure.cause)
        return embedded(*failure.cause, language);
    // Comes before the system error because the finding about the file, such as "it is a folder",
    // says more to the user than an error code.
    if (failure.problem != FileProblem::none)
        return std::string(problem_words(failure.problem).in(language));
    // An error_code is false when its value is 0, so a failure that did not come from the system
    // goes on to reason_text.
    if (failure.system)
        return system_error_text(failure.system, language);
    // Used as given in either language, since a ready-made text has no translation; dump.cpp
    // supplies its refusals this way. With no text there is no value, and a {reason} outside a
    // section is left blank.
    return non_empty(failure.reason_text);
}

// Gives each placeholder its value from the failure's facts. "No value" covers a fact that is not
// known as well as a name that is not listed, so a misspelt placeholder in a row gives no error:
// it leaves a gap or drops its section. A new placeholder needs a branch here.
std::optional<std::string> value_of(const Failure& failure, Language language,
                                    std::string_view name) {
    if (name == "file")
        return non_empty(failure.file);
    if (name == "other_file")
        return non_empty(failure.other_file);
    if (name == "folder")
        return non_empty(failure.folder);
    if (name == "card")
        return card_number(failure.card);
    if (name == "other_card")
        return card_number(failure.other_card);
    // Read from the same member as {card}, but without the test for numbers above 0:
    // record_number_bad has to show the very number that was wrong, such as 0 or -1, where
    // card_number would report none.
    if (name == "record")
        return std::to_string(failure.card);
    // Names the field as far as it is known. An element at position 2 gives "name[3]", the name
    // that the dump's CSV header has for it, so that the user can find the value there.
    if (name == "field") {
        // Reported as no value, like the other empty names, rather than as an empty text.
        if (failure.field.empty())
            return std::nullopt;
        // A per-hole value is named by its hole; other elements count from 1, as --dump does.
        if (!failure.element || failure.hole)
            return failure.field;
        return failure.field + "[" + std::to_string(*failure.element + 1) + "]";
    }
    // The condition joins the name with the fact. If the fact is lacking, control runs past the
    // remaining names to the final return, which reports no value, and the "[hole {hole}, ]"
    // section disappears.
    if (name == "hole" && failure.hole)
        return std::to_string(*failure.hole);
    // Builds a whole phrase from its own pattern instead of one fact. It yields a text even when
    // nothing about the card is known.
    if (name == "card_named")
        return card_named(failure, language);
    // An absent record of date and place and one whose texts are all blank end alike: no value, so
    // no empty parentheses after the card's number.
    if (name == "card_date_place" && failure.card_date_place)
        return non_empty(date_and_place(*failure.card_date_place, language));
    if (name == "text") {
        // For these two kinds the text is wording supplied by the program, for instance "cannot
        // dump" from dump.cpp, and goes in untouched. For the others it is taken as data and
        // passes through shown_text first.
        const bool given_words =
            failure.kind == FailureKind::unworded || failure.kind == FailureKind::file_operation;
        return given_words ? failure.text : shown_text(failure.text);
    }
    // Unlike the names above, this gives a value even for an empty text, because an empty field is
    // itself worth showing in a sum or a date. A section built on {other_text} would therefore not
    // drop out.
    if (name == "other_text")
        return shown_text(failure.other_text);
    if (name == "third_text")
        return shown_text(failure.third_text);
    // A number goes through shown_number rather than std::to_string, so the way values are written
    // is decided in one place; counts, limits and offsets are printed as they are.
    if (name == "value" && failure.value)
        return shown_number(*failure.value);
    if (name == "count" && failure.count)
        return std::to_string(*failure.count);
    if (name == "limit" && failure.limit)
        return std::to_string(*failure.limit);
    if (name == "offset" && failure.offset)
        return std::to_string(*failure.offset);
    // Answered whatever the failure's signal is, so the name belongs only in rows about an
    // interrupt.
    if (name == "signal")
        return interrupt_name(failure.signal, language);
    if (name == "reason")
        return reason_of(failure, language);
    // Also the end for a name whose fact was lacking in one of the combined tests above.
    return std::nullopt;
}

// The failure's own sentence, without outcome or action. It serves render for the full message,
// embedded for a reason inside another sentence, and card_failures_details for a list in which
// repeated advice would only be in the way.
std::string render_own(const Failure& failure, Language language) {
    // The index is not checked at run time; it holds for every value up to stopped because of the
    // two static_asserts below the catalogue.
    const Words& words = catalogue[static_cast<std::size_t>(failure.kind)].words;
    return fill_template(words.in(language),
                         [&](std::string_view name) { return value_of(failure, language, name); });
}

// The closing advice, filled from the same facts as the message. An action with {limit} or
// {folder} therefore depends on whoever reports the failure to have set that fact.
std::string render_action(const Failure& failure, Language language, Reader reader) {
    // A copy, not a reference, so that the loop can replace it. It is just a few views, and the
    // catalogue itself stays as it is.
    Words words = catalogue[static_cast<std::size_t>(failure.kind)].action;
    for (const WindowsAction& own : windows_actions) {
        // Another reader keeps the catalogue's action, since the replacements mention buttons and
        // details that exist in the windows alone.
        if (reader == Reader::windows && own.kind == failure.kind)
            words = own.action;
    }
    return fill_template(words.in(language),
                         [&](std::string_view name) { return value_of(failure, language, name); });
}

// Says what became of the target and then adds one sentence for each file that the run left
// behind. The list may be empty, in which case the first sentence is the whole text.
std::string render_outcome(const TargetOutcome& outcome, Language language) {
    std::string words = fill_template(outcome_words(outcome).in(language),
                                      [&](std::string_view name) -> std::optional<std::string> {
                                          if (name == "file")
                                              return outcome.target;
                                          return std::nullopt;
                                      });
    for (const LeftFile& left : outcome.left) {
        // The separator goes before each added sentence, so none is left hanging at the end.
        // Japanese sentences close with a full stop and start a new line; English ones are joined
        // by semicolons like the rest of the message.
        words += language == Language::japanese ? "\n" : "; ";
        words += fill_template(left_file_words(left.kind).in(language),
                               [&](std::string_view name) -> std::optional<std::string> {
                                   if (name == "file")
                                       return left.name;
                                   if (name == "folder")
                                       return left.folder;
                                   // `why` is a failure in its own right, worded by embedded so
                                   // that it fits between the parentheses of the sentence. It may
                                   // be absent, as for a file that was kept on purpose.
                                   if (name == "reason" && left.why)
                                       return embedded(*left.why, language);
                                   return std::nullopt;
                               });
    }
    return words;
}

// The lookup for patterns with exactly two names. Other names get no value, as fill_template
// expects. It returns copies, so the caller's texts can be used again.
std::optional<std::string> the_pair(std::string_view name, std::string_view first_name,
                                    const std::string& first, std::string_view second_name,
                                    const std::string& second) {
    if (name == first_name)
        return first;
    if (name == second_name)
        return second;
    return std::nullopt;
}

// The part of a template up to its next '|' or ']', from `from`.
std::size_t end_of_alternative(std::string_view pattern, std::size_t from) {
    // Without a closing mark the part runs to the end of the pattern. The first '|' or ']' counts,
    // with no regard to a '[' in between, so sections cannot be nested.
    const std::size_t end = pattern.find_first_of("|]", from);
    return end == std::string_view::npos ? pattern.size() : end;
}

}  // namespace

// The engine behind nearly every text here: it copies the pattern, replaces {name} by what
// value_of_name returns and settles "[A|B]" sections. Take "[card {card}|a card of unknown
// number]": with card 7 it gives "card 7", without a number the second choice. Inserted values are
// not scanned again. The characters '[' and '{' have meaning in a pattern, so a text that needs
// them literally must come in as a value.
std::string fill_template(
    std::string_view pattern,
    const std::function<std::optional<std::string>(std::string_view name)>& value_of_name) {
    std::string filled;
    // Fills `part` (which holds no section) into `filled`; false if a value was missing.
    const auto fill_part = [&](std::string_view part, std::string& into) {
        // Turned off by the first missing value and reported at the end. The part is still filled
        // to its end, because the text outside sections is wanted even with gaps.
        bool complete = true;
        std::size_t at = 0;
        while (at < part.size()) {
            const std::size_t open = part.find('{', at);
            // When no '{' was found, npos is carried over to `close`, so that the one test below
            // covers both "no placeholder left" and "a '{' that is never closed".
            const std::size_t close = open == std::string_view::npos ? open : part.find('}', open);
            if (close == std::string_view::npos) {
                // The rest goes in as it is, an unclosed '{' included.
                into.append(part.substr(at));
                break;
            }
            into.append(part.substr(at, open - at));
            // The name is what stands between the braces. In "{file}", open is 0 and close is 5,
            // so four characters are taken from position 1.
            const std::optional<std::string> value =
                value_of_name(part.substr(open + 1, close - open - 1));
            if (value) {
                into.append(*value);
            } else {
                // The placeholder leaves nothing behind. Whether that matters is up to the caller:
                // in a section's first choice it discards the choice, elsewhere the sentence just
                // has a gap.
                complete = false;
            }
            // Continues after the '}' in the pattern, not in the output; this is why braces inside
            // a value have no effect.
            at = close + 1;
        }
        return complete;
    };
    std::size_t at = 0;
    // Each turn handles the plain text up to the next '[' and then that one section, leaving `at`
    // behind its ']'.
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('[', at);
        if (open == std::string_view::npos) {
            fill_part(pattern.substr(at), filled);
            break;
        }
        // The result is deliberately not used: outside a section there is no other choice to fall
        // back on, so a missing value is left out and the words around it stay.
        fill_part(pattern.substr(at, open - at), filled);
        const std::size_t first_end = end_of_alternative(pattern, open + 1);
        // Right for a section with one choice, where the first end is already the ']'. The block
        // below moves it on when there is a second choice.
        std::size_t close = first_end;
        std::string_view second;
        // The length is tested first, because an unclosed section has its end at pattern.size(),
        // where there is no character to read.
        if (first_end < pattern.size() && pattern[first_end] == '|') {
            close = end_of_alternative(pattern, first_end + 1);
            // In "[A|B]" the '[' is at 0, first_end is 2 and close is 4, so `second` is the one
            // character from position 3. Without a '|' it stays empty, and a section that lacks a
            // value then vanishes altogether.
            second = pattern.substr(first_end + 1, close - first_end - 1);
        }
        // The first choice is filled aside. If a value turns out to be missing halfway, the part
        // already written must not reach the result.
        std::string first_filled;
        if (fill_part(pattern.substr(open + 1, first_end - open - 1), first_filled)) {
            filled += first_filled;
        } else {
            // A gap in the second choice is accepted, since there is no third to turn to.
            fill_part(second, filled);
        }
        // For an unclosed section `close` is the pattern's length, so `at` lands one past it; the
        // loop's "less than" test ends there without reading further.
        at = close + 1;
    }
    return filled;
}

// The complete message in a fixed order: what happened, what became of the target, what the user
// can do. It is built in steps, each result going into the next pattern as a value, so file names
// with special characters stay intact throughout.
std::string render(const Failure& failure, Language language, Reader reader) {
    std::string message = render_own(failure, language);
    // An outcome without a target name would give a sentence about the file '', so it is treated
    // like no outcome at all.
    const bool has_outcome = failure.outcome && !failure.outcome->target.empty();
    if (has_outcome) {
        const std::string outcome = render_outcome(*failure.outcome, language);
        // The lambda reads `message` by reference while its replacement is being built. That works
        // because fill_template returns a new string, which is assigned only after the old one has
        // been read.
        message = fill_template(with_outcome.in(language), [&](std::string_view name) {
            return the_pair(name, "message", message, "outcome", outcome);
        });
    }
    // What the user can do comes last, after what became of the target.
    const std::string action = render_action(failure, language, reader);
    // The pattern depends on the outcome because of the Japanese layout: a new line before the
    // action only when the outcome already has a line of its own.
    return fill_template((has_outcome ? with_outcome_and_action : with_action).in(language),
                         [&](std::string_view name) {
                             return the_pair(name, "message", message, "action", action);
                         });
}

// Finds words for a system error in three steps: the common errors that the catalogue words in
// both languages, then the Japanese table for portable errors, and last the system's own message
// with, in most cases, its number.
std::string system_error_text(const std::error_code& error, Language language) {
    if (const std::optional<CommonSystemError> common = common_system_error(error))
        return std::string(common_system_error_words(*common).in(language));
    // Decided by category, not by number: the same number can mean different things in the generic
    // category and in the platform's own.
    const bool portable = error.category() == std::generic_category();
    if (language == Language::japanese && portable) {
        for (const SystemErrorRow& row : system_errors) {
            // Equality of error codes covers value and category. The test of `portable` before the
            // loop only spares a search that could not find a match.
            if (std::make_error_code(row.error) == error)
                return std::string(row.japanese);
        }
    }
    // The last resort, and for English the usual way for a portable error that is not among the
    // common ones.
    const std::string text = system_message(error, language);
    // A portable error shows its number in Japanese only, where the text may be in the system's
    // language and the number helps to identify it; a platform error shows it in both languages.
    const Words& words = portable ? system_error_with_number : platform_error_with_number;
    return fill_template(words.in(language),
                         [&](std::string_view name) -> std::optional<std::string> {
                             if (name == "text")
                                 return text;
                             if (name == "count")
                                 return std::to_string(error.value());
                             return std::nullopt;
                         });
}

// The full message with outcome and action behind the "error: " prefix, as one text. In Japanese
// it can span several lines, because render puts the outcome on a line of its own.
std::string error_line(const Failure& failure, Language language) {
    const std::string message = render(failure, language);
    return fill_template(error_line_words.in(language),
                         [&](std::string_view name) -> std::optional<std::string> {
                             if (name == "message")
                                 return message;
                             return std::nullopt;
                         });
}

namespace {

// Serves the summary of a conversion and that of a check, which share their placeholders and
// differ in tense alone.
std::string counts_line(const Words& words, const RunSummary& counts, Language language) {
    return fill_template(words.in(language),
                         [&](std::string_view name) -> std::optional<std::string> {
                             if (name == "cards_read")
                                 return std::to_string(counts.cards_read);
                             if (name == "continuations_merged")
                                 return std::to_string(counts.continuations_merged);
                             if (name == "records_written")
                                 return std::to_string(counts.records_written);
                             // A count of 0 is reported as no value rather than as "0", so the
                             // section about left-out bytes disappears for a file of whole cards.
                             if (name == "left_out" && counts.left_out_bytes != 0)
                                 return std::to_string(counts.left_out_bytes);
                             return std::nullopt;
                         });
}

}  // namespace

std::string summary_line(const RunSummary& counts, Language language) {
    return counts_line(summary_words, counts, language);
}

// Same counts as summary_line, but as a forecast: `records_written` here stands for the records
// that a conversion would write.
std::string check_summary_line(const RunSummary& counts, Language language) {
    return counts_line(check_summary_words, counts, language);
}

// One line for a converted file among several: source, arrow, target, and the same summary that a
// single conversion gets.
std::string each_converted_line(const std::string& source, const std::string& target,
                                const RunSummary& counts, Language language) {
    // Made in the same language before the outer pattern is filled, so that it goes in as one
    // finished value.
    const std::string summary = summary_line(counts, language);
    return fill_template(each_converted_words.in(language),
                         [&](std::string_view name) -> std::optional<std::string> {
                             if (name == "file")
                                 return source;
                             if (name == "other_file")
                                 return target;
                             if (name == "summary")
                                 return summary;
                             return std::nullopt;
                         });
}

// The counterpart of each_converted_line for a file that failed. The failure's own words may name
// the file again; the name in front is there so that each line of a run can be matched to its
// source.
std::string each_failed_line(const std::string& source, const Failure& failure, Language language) {
    const std::string message = error_line(failure, language);
    return fill_template(each_failed_words.in(language),
                         [&](std::string_view name) -> std::optional<std::string> {
                             return the_pair(name, "file", source, "message", message);
                         });
}

// `failed` fills {count} and `cards` fills {cards_read}. Both are plain integers, so swapped
// arguments would compile and give a wrong sentence.
std::string check_failures_line(std::int64_t failed, std::int64_t cards, Language language) {
    return fill_template(check_failures_words.in(language),
                         [&](std::string_view name) -> std::optional<std::string> {
                             if (name == "count")
                                 return std::to_string(failed);
                             if (name == "cards_read")
                                 return std::to_string(cards);
                             return std::nullopt;
                         });
}

// Counts the successes out of all the files, so 3 and 5 give "3 of 5 files converted". The order
// of the arguments matters here too.
std::string each_total_line(std::int64_t converted, std::int64_t count, Language language) {
    return fill_template(each_total_words.in(language),
                         [&](std::string_view name) -> std::optional<std::string> {
                             if (name == "converted")
                                 return std::to_string(converted);
                             if (name == "count")
                                 return std::to_string(count);
                             return std::nullopt;
                         });
}

// A line of its own rather than a Failure, because the conversion succeeded: it gets neither an
// "error: " prefix nor a closing action.
std::string interrupted_after_line(int signal, const std::string& target, Language language) {
    return fill_template(interrupted_after_words.in(language),
                         [&](std::string_view name) -> std::optional<std::string> {
                             if (name == "signal")
                                 return interrupt_name(signal, language);
                             if (name == "file")
                                 return target;
                             return std::nullopt;
                         });
}

// The help's words.

namespace {

constexpr Words help_title_words{"KQV3to4 Help", "KQV3to4 ヘルプ"};
// {title} is the topic's title, used as it stands in the help file and not translated.
constexpr Words help_page_title_words{"KQV3to4 Help - {title}", "KQV3to4 ヘルプ - {title}"};
// The path stands alone between blank lines, so that a long one can be read and copied, and the
// reason follows as a separate paragraph.
constexpr Words help_unreadable_words{
    "The help file cannot be opened.\n\n{file}\n\nReason: {reason}",
    "ヘルプファイルを開けません。\n\n{file}\n\n理由: {reason}"};
// {context} is the number by which the program asked for the topic, which identifies the request
// when no title can be found for it.
constexpr Words help_topic_missing_words{
    "The help file has no help for this (number {context}).\n\n{file}",
    "ヘルプファイルに、このヘルプ (番号 {context}) がありません。\n\n{file}"};
constexpr Words help_without_topics_words{"The help file holds no help.\n\n{file}",
                                          "ヘルプファイルに、ヘルプがありません。\n\n{file}"};

// `words` with each placeholder's value given by its name.
std::string filled(const Words& words, Language language,
                   std::initializer_list<std::pair<std::string_view, std::string>> values) {
    // For texts whose values are all known beforehand. The list and its strings live until the
    // caller's expression ends, and fill_template is done with them by then, so nothing is kept
    // beyond the call.
    return fill_template(words.in(language),
                         [&](std::string_view name) -> std::optional<std::string> {
                             for (const auto& [key, value] : values) {
                                 // The first entry with the name wins. An entry that is present
                                 // counts as a value even if its text is empty, unlike in
                                 // value_of, so it would not make a section drop out.
                                 if (key == name)
                                     return value;
                             }
                             // A name in the pattern that the caller did not list leaves a gap;
                             // neither the compiler nor a run reports it. Compare the names when a
                             // pattern or its call is changed.
                             return std::nullopt;
                         });
}

}  // namespace

std::string help_title(Language language) {
    return std::string(help_title_words.in(language));
}

std::string help_page_title(const std::string& topic_title, Language language) {
    return filled(help_page_title_words, language, {{"title", topic_title}});
}

// Shows one reason only. A system error is given by its bare words, which suit a line beginning
// "Reason:"; without one, the failure is rendered whole, its closing advice included.
std::string help_file_unreadable(const std::string& path, const Failure& why, Language language) {
    // The system's reason where there is one, else the failure's own sentence.
    const std::string reason =
        why.system ? system_error_text(why.system, language) : render(why, language);
    return filled(help_unreadable_words, language, {{"file", path}, {"reason", reason}});
}

// The context number is unsigned and as wide as a pointer; std::to_string prints it in decimal.
std::string help_topic_missing(const std::string& path, std::uintptr_t context, Language language) {
    return filled(help_topic_missing_words, language,
                  {{"file", path}, {"context", std::to_string(context)}});
}

std::string help_without_topics(const std::string& path, Language language) {
    return filled(help_without_topics_words, language, {{"file", path}});
}

// ---- The counts after a conversion, as the windows show them ----

namespace {

// The line must fit the converter window's width, five-digit counts included.
constexpr Words counts_line_words{
    "{cards_read} cards read, {continuations_merged} nine-hole continuations merged, "
    "{records_written} records written",
    "カード {cards_read} 枚 → レコード {records_written} 件 "
    "(9 ホールの続き {continuations_merged} 枚をまとめました)"};
// The long form of counts_line_words, explaining what a merged continuation is. Both take the same
// three numbers, so filled_counts can fill either.
constexpr Words counts_sentence_words{
    "{cards_read} cards were read from the source; {continuations_merged} nine-hole cards "
    "were merged, as holes 19 to 27, into the 18-hole card of the same date and place that "
    "they continue; {records_written} records were written to the target.",
    "変換元から {cards_read} 枚のカードを読み、そのうち 9 ホールの続きのカード "
    "{continuations_merged} 枚を、同じ日・同じ場所の 18 ホールのカードに 19〜27 番ホールとして"
    "まとめて、変換先に {records_written} 件のレコードを書きました。"};

// Like counts_line but without {left_out}, which neither of its two patterns mentions. A pattern
// with that name would have to go through counts_line instead.
std::string filled_counts(const Words& words, const RunSummary& summary, Language language) {
    return fill_template(words.in(language),
                         [&](std::string_view name) -> std::optional<std::string> {
                             if (name == "cards_read")
                                 return std::to_string(summary.cards_read);
                             if (name == "continuations_merged")
                                 return std::to_string(summary.continuations_merged);
                             if (name == "records_written")
                                 return std::to_string(summary.records_written);
                             return std::nullopt;
                         });
}

}  // namespace

// Returns the short line and the full sentence together, from the same summary, so the two can
// never show different numbers.
CountsWords counts_words(const RunSummary& summary, Language language) {
    return {filled_counts(counts_line_words, summary, language),
            filled_counts(counts_sentence_words, summary, language)};
}

// The windows' questions and status.

namespace {

// {count} means records here and bytes in replace_other_words; replace_question chooses the number
// to match the pattern.
constexpr Words replace_version4_words{
    "'{file}' already exists: a version-4 file of {count} records, its newest round of "
    "{date}. Replace it with the conversion?",
    "「{file}」はすでにあります。バージョン 4 のファイルで、レコードは {count} 件、"
    "いちばん新しいラウンドは {date} です。\n変換の結果で置き換えますか?"};
constexpr Words replace_other_words{
    "'{file}' already exists ({count} bytes, not a version-4 file). Replace it with the "
    "conversion?",
    "「{file}」はすでにあります ({count} バイト、バージョン 4 のファイルではありません)。\n"
    "変換の結果で置き換えますか?"};
// For the answer "no" to the question of replacing: it is a status, not a failure, and so has no
// kind in the catalogue.
constexpr Words kept_target_words{"Not converted: '{file}' was kept as it was",
                                  "変換しませんでした。「{file}」はそのままです。"};
constexpr Words failed_status_words{"The conversion failed", "変換できませんでした"};
// Ends with a colon in English because card_failures_details puts the list of failures right after
// it.
constexpr Words card_failures_count_words{"{count} of {cards_read} cards cannot be converted:",
                                          "{cards_read} 枚のカードのうち、次の {count} 枚は"
                                          "変換できません。"};
constexpr Words whole_cards_offer_words{"Convert the cards alone", "カードだけを変換"};
// The bytes EF BF BD are U+FFFD in UTF-8, written as escapes. A hex escape takes in all hex digits
// that follow it, so the character after the last one must not be a digit or a letter from a to f;
// here it is a parenthesis or a space.
constexpr Words unreadable_name_words{
    "The name of the file '{file}' holds a part that is no character (shown as \xEF\xBF\xBD), so "
    "the program cannot name that file and has not taken it. Rename the file in Explorer, then "
    "choose it again.",
    "ファイル「{file}」の名前には文字として読めない部分 (\xEF\xBF\xBD と表示) "
    "があるため、このファイルを"
    "扱えず、選びませんでした。エクスプローラーでファイルの名前を変えてから、もう一度選んで下さい"
    "。"};

}  // namespace

// Asks before an existing target is replaced. `records` carries the decision: a value means that
// the file was recognised as version 4, even if the value is 0, and an absent one that it was not.
std::string replace_question(const std::string& name, std::uint64_t size,
                             std::optional<std::int64_t> records,
                             std::optional<std::string> newest_round, Language language) {
    // Tests whether there is a value, not whether it is above 0, so a version-4 file without
    // records still gets the version-4 wording.
    const Words& words = records ? replace_version4_words : replace_other_words;
    return fill_template(
        words.in(language), [&](std::string_view placeholder) -> std::optional<std::string> {
            if (placeholder == "file")
                return name;
            // Records for a version-4 file, otherwise the size in bytes. The cast gives both
            // branches the same signed type, so the record count is not converted to an unsigned
            // one.
            if (placeholder == "count")
                return std::to_string(records ? *records : static_cast<std::int64_t>(size));
            // Handed on as it is, present or not. Of the two patterns, only the one for version-4
            // files asks for it, so a caller with another kind of file need not supply a date.
            if (placeholder == "date")
                return newest_round;
            return std::nullopt;
        });
}

std::string kept_target_status(const std::string& name, Language language) {
    return fill_template(kept_target_words.in(language),
                         [&](std::string_view placeholder) -> std::optional<std::string> {
                             if (placeholder == "file")
                                 return name;
                             return std::nullopt;
                         });
}

// Takes the name already made displayable, with U+FFFD for what could not be read. It serves to
// show the file to the user and cannot be used to open it.
std::string unreadable_name_message(const std::string& shown_name, Language language) {
    return fill_template(unreadable_name_words.in(language),
                         [&](std::string_view placeholder) -> std::optional<std::string> {
                             if (placeholder == "file")
                                 return shown_name;
                             return std::nullopt;
                         });
}

std::string failed_status(Language language) {
    return std::string(failed_status_words.in(language));
}

// The text behind "details" in the windows: a heading with the counts, then each failure's
// sentence after a blank line, in the order of the list. correct_card_in_window refers the user to
// it.
std::string card_failures_details(const std::vector<Failure>& failures, std::int64_t cards,
                                  Language language) {
    std::string details =
        fill_template(card_failures_count_words.in(language),
                      [&](std::string_view placeholder) -> std::optional<std::string> {
                          // The length of the list is presented as a number of cards, so the
                          // sentence is right when each entry stands for one card.
                          if (placeholder == "count")
                              return std::to_string(failures.size());
                          if (placeholder == "cards_read")
                              return std::to_string(cards);
                          return std::nullopt;
                      });
    // Takes render_own rather than render: the advice is the same for card after card, and the
    // message above the details gives it once.
    for (const Failure& failure : failures)
        details += "\n\n" + render_own(failure, language);
    return details;
}

std::string whole_cards_offer(Language language) {
    return std::string(whole_cards_offer_words.in(language));
}

// ---- A run under way, and several files from the window ----

namespace {

constexpr Words stop_question_words{
    "Stop the conversion? Stopping undoes it: the target stays as it was.",
    "変換を中止しますか?\n中止すると変換は取り消され、変換先のファイルは元のままです。"};
constexpr Words progress_words{"Converting... {percent}%", "変換しています... {percent}%"};
// The form for several files; {index} counts from 1 for the reader and is printed as it is passed
// in.
constexpr Words progress_of_several_words{"Converting {index} of {count}... {percent}%",
                                          "変換しています ({index}/{count})... {percent}%"};
constexpr Words stopped_status_words{"The conversion was stopped", "変換を中止しました"};
constexpr Words several_sources_words{"{count} files", "{count} 個のファイル"};
constexpr Words several_targets_words{"each beside its file, as .KQ4", "それぞれ同じ名前の .KQ4"};
// Each entry of {list} already ends with a line break, so the break that follows it in the pattern
// leaves an empty line before the question.
constexpr Words several_replace_words{
    "These {count} files already exist:\n{list}\nReplace them with the conversions? With No, "
    "they are kept as they are and their files are not converted.",
    "次の {count} 個のファイルはすでにあります。\n{list}\n変換の結果で置き換えますか?\n"
    "「いいえ」のときは、これらはそのままにして、その変換元は変換しません。"};
constexpr Words several_more_words{"and {count} more", "ほか {count} 個"};
// '{file}' is the source that was skipped and '{other_file}' the existing target that caused it;
// each_kept_line passes them in that order.
constexpr Words each_kept_words{"'{file}': not converted, '{other_file}' was kept as it was",
                                "「{file}」: 変換しませんでした。「{other_file}」はそのままです。"};
// For the files that were still waiting when the user stopped the run, so that no chosen file goes
// without a line in the result.
constexpr Words each_not_reached_words{"'{file}': not converted (the conversion was stopped)",
                                       "「{file}」: 変換しませんでした (中止しました)。"};

// A question lists this many names at most.
constexpr std::size_t names_listed = 10;

}  // namespace

std::string stop_question(Language language) {
    return std::string(stop_question_words.in(language));
}

// Neither number is adjusted: percent 40, index 2 and count 5 give "Converting 2 of 5... 40%". The
// caller therefore passes an index counted from 1 and a finished percentage.
std::string progress_status(int percent, std::size_t index, std::size_t count, Language language) {
    // A single file, or a count of 0, gets the short form, since "1 of 1" would tell the user
    // nothing.
    if (count <= 1)
        return filled(progress_words, language, {{"percent", std::to_string(percent)}});
    return filled(progress_of_several_words, language,
                  {{"percent", std::to_string(percent)},
                   {"index", std::to_string(index)},
                   {"count", std::to_string(count)}});
}

std::string stopped_status(Language language) {
    return std::string(stopped_status_words.in(language));
}

std::string several_sources_text(std::size_t count, Language language) {
    return filled(several_sources_words, language, {{"count", std::to_string(count)}});
}

// The same whatever files were chosen: with several sources there is no single target path to
// show, so the rule for the names stands in its place.
std::string several_targets_text(Language language) {
    return std::string(several_targets_words.in(language));
}

// Keeps the question to a readable height. With 13 names it shows ten, then "and 3 more"; with
// exactly ten, all of them and no such line. The count in the first sentence is still the full 13.
std::string several_replace_question(const std::vector<std::string>& names, Language language) {
    std::string list;
    // The smaller of the two sizes is the bound, so a short list is not read past its end. Each
    // name is quoted in the language's own marks and ends its line.
    for (std::size_t i = 0; i < std::min(names.size(), names_listed); ++i)
        list += (language == Language::japanese ? "「" : "'") + names[i] +
                (language == Language::japanese ? "」\n" : "'\n");
    // Strictly more than the limit, otherwise a list of exactly ten would end with "and 0 more".
    if (names.size() > names_listed)
        list += filled(several_more_words, language,
                       {{"count", std::to_string(names.size() - names_listed)}}) +
                "\n";
    // Uses the total, not the number of names shown, because the answer applies to the files that
    // are not listed as well.
    return filled(several_replace_words, language,
                  {{"count", std::to_string(names.size())}, {"list", list}});
}

std::string each_kept_line(const std::string& source, const std::string& target,
                           Language language) {
    return filled(each_kept_words, language, {{"file", source}, {"other_file", target}});
}

std::string each_not_reached_line(const std::string& source, Language language) {
    return filled(each_not_reached_words, language, {{"file", source}});
}

// ---- The batch tool's command line ----

namespace {

// Like Row, but without an action: usage_error_text closes each of these messages with the
// synopsis and the pointer to --help instead.
struct UsageRow {
    UsageSlip slip;
    Words words;
};

// One row per slip, in the order of UsageSlip. The options, the paths' names (SOURCE,
// TARGET, FILE) and the values are the command line's own, in every language.
constexpr std::array usage_catalogue{
    UsageRow{UsageSlip::unknown_option,
             {"unknown option '{option}'", "「{option}」というオプションはありません。"}},
    UsageRow{UsageSlip::value_not_taken,
             {"'{option}' takes no value", "「{option}」には値を付けられません。"}},
    UsageRow{UsageSlip::value_missing,
             {"'{option}' needs a value ({choices})",
              "「{option}」には値 ({choices} のどれか) を付けて下さい。"}},
    UsageRow{UsageSlip::value_unknown,
             {"'{option}' takes {choices}, not '{value}'",
              "「{option}」の値「{value}」は使えません。{choices} のどれかにして下さい。"}},
    UsageRow{UsageSlip::given_twice,
             {"'{option}' given twice", "「{option}」が 2 回指定されています。"}},
    UsageRow{UsageSlip::goes_alone,
             {"'{option}' goes alone, without other arguments",
              "「{option}」は、ほかの引数を付けずに指定して下さい。"}},
    UsageRow{UsageSlip::goes_with,
             {"'{option}' goes with '{other_option}'",
              "「{option}」は「{other_option}」と一緒にだけ使えます。"}},
    UsageRow{UsageSlip::not_together,
             {"'{option}' does not go with '{other_option}'",
              "「{option}」は「{other_option}」と一緒には使えません。"}},
    UsageRow{
        UsageSlip::no_source_and_target,
        {"expected a SOURCE and a TARGET", "変換元 (SOURCE) と変換先 (TARGET) を指定して下さい。"}},
    // Several files as a shell's *.KQV gives them: the way to convert each comes first.
    UsageRow{UsageSlip::several_sources,
             {"to convert each file to its own .KQ4, use --each ('kqv3to4-convert --each "
              "SOURCE...'); without it the last file given is the TARGET",
              "ファイルをそれぞれの .KQ4 に変換するには、--each を付けて下さい"
              " (kqv3to4-convert --each SOURCE...)。付けなければ、最後に指定したファイルが"
              "変換先 (TARGET) になります。"}},
    UsageRow{UsageSlip::each_without_source,
             {"--each takes one SOURCE or more",
              "--each には、変換元 (SOURCE) を 1 つ以上指定して下さい。"}},
    UsageRow{UsageSlip::check_sources,
             {"--check takes exactly one SOURCE",
              "--check には、変換元 (SOURCE) を 1 つだけ指定して下さい。"}},
    UsageRow{UsageSlip::dump_without_file,
             {"--dump needs a FILE", "--dump には、ファイル (FILE) を指定して下さい。"}},
    UsageRow{UsageSlip::dump_files,
             {"--dump takes exactly one FILE",
              "--dump には、ファイル (FILE) を 1 つだけ指定して下さい。"}},
};

// The same proof as catalogue_in_kind_order, for the table that usage_error_text indexes by slip.
// Slips are numbered from 0 in the order in which the enum lists them.
constexpr bool usage_catalogue_in_slip_order() {
    for (std::size_t i = 0; i < usage_catalogue.size(); ++i) {
        if (static_cast<std::size_t>(usage_catalogue[i].slip) != i)
            return false;
    }
    return true;
}
// Adding a slip in the middle of the enum without a row in the same place stops the build here,
// before a user could be told the wrong thing about the command line.
static_assert(usage_catalogue_in_slip_order(), "one row per usage slip, in the enum's order");
// The order check cannot notice rows lacking at the end. dump_files is the last slip, with the
// value 13, so 14 rows are required; a slip added after it has to be named here in its place.
static_assert(usage_catalogue.size() == static_cast<std::size_t>(UsageSlip::dump_files) + 1);

// The Japanese lines start below the English ones' "Usage: ", as wide as "使い方: ".
constexpr Words usage_synopsis_words{
    "Usage: kqv3to4-convert [--whole-cards] SOURCE TARGET\n"
    "  or:  kqv3to4-convert --each [--replace] [--whole-cards] SOURCE...\n"
    "  or:  kqv3to4-convert --check [--whole-cards] SOURCE\n"
    "  or:  kqv3to4-convert --dump FILE [--format jsonl|csv]\n"
    "  or:  kqv3to4-convert --help | --version\n",
    "使い方: kqv3to4-convert [--whole-cards] SOURCE TARGET\n"
    "        kqv3to4-convert --each [--replace] [--whole-cards] SOURCE...\n"
    "        kqv3to4-convert --check [--whole-cards] SOURCE\n"
    "        kqv3to4-convert --dump FILE [--format jsonl|csv]\n"
    "        kqv3to4-convert --help | --version\n"};
// What the batch tool does and each option, after the synopsis in --help.
constexpr Words batch_tool_description_words{
    "\n"
    "Converts a version-3 scorecard file (.KQV, 450-byte cards) into a version-4 file\n"
    "(.KQ4, 573-byte cards), in date order, merging nine-hole continuation cards.\n"
    "The working files _work.kqv and tmp_tmp.tmp are made in the current directory, the\n"
    "new target beside the target as TARGET.kqv3to4-new.tmp, and all are removed\n"
    "afterwards; one conversion at a time works in a directory. On a failure or an\n"
    "interrupt the target is left as it was. A target that holds version-3 cards, and a\n"
    "source that is already a version-4 file, are refused.\n"
    "\n"
    "  --each          convert each SOURCE to the name beside it that its name up to\n"
    "                  the first dot gives, with .KQ4 (2019.KQV -> 2019.KQ4), one after\n"
    "                  another; go on after a failure; exit 0 only if all were converted.\n"
    "                  An existing target is left alone and that file not converted;\n"
    "                  so 'kqv3to4-convert --each *.KQV' converts every file in a folder\n"
    "                  where 'kqv3to4-convert *.KQV' would refuse or misread the names\n"
    "  --replace       with --each: replace existing targets (a copy is kept while the\n"
    "                  run lasts, as for SOURCE TARGET)\n"
    "  --whole-cards   convert a SOURCE that ends with less than a card (cut off when\n"
    "                  it was copied) without those bytes, rather than refuse it\n"
    "  --check SOURCE  convert in memory only, write no file, and report every card\n"
    "                  and field that would fail\n"
    "  --dump FILE     write every card of a version-3 file, or record of a version-4\n"
    "                  file, to standard output, texts decoded from Shift-JIS to UTF-8;\n"
    "                  the version is recognised from the contents; no file is written\n"
    "  --format F      with --dump: jsonl (JSON Lines, one object a line; the default)\n"
    "                  or csv (with a header row, UTF-8 with a byte-order mark; a text\n"
    "                  that a spreadsheet would take for a formula, such as =A1 or\n"
    "                  -2+3, begins with an apostrophe so that it shows as text)\n"
    "  -h, --help      show this text\n"
    "  --version       show the version and the licence\n",
    "\n"
    "Ver3 のスコアカードのファイル (.KQV、1 枚 450 バイトのカード) を、Ver4 のファイル\n"
    "(.KQ4、1 枚 573 バイトのカード) に日付の順に変換します。9 ホールの続きのカードは、\n"
    "続く先のカードにまとめます。作業用のファイル _work.kqv と tmp_tmp.tmp を今のフォルダー\n"
    "に、新しい変換先を変換先の隣に TARGET.kqv3to4-new.tmp として作り、終わるとすべて\n"
    "消します。一つのフォルダーで同時に動く変換は一つだけです。失敗したときや中断\n"
    "したときは、変換先は元のままです。Ver3 のカードが入った変換先と、既に Ver4 の\n"
    "変換元は断ります。\n"
    "\n"
    "  --each          SOURCE をそれぞれ、名前の最初のドットまでに .KQ4 を付けた隣の\n"
    "                  名前に変換します (2019.KQV -> 2019.KQ4)。失敗しても次に進み、\n"
    "                  すべて変換できたときだけ 0 で終わります。変換先が既にあれば\n"
    "                  そのままにし、そのファイルは変換しません。「kqv3to4-convert\n"
    "                  --each *.KQV」でフォルダーのファイルをすべて変換できます\n"
    "                  (「kqv3to4-convert *.KQV」では断られるか、名前を取り違えます)\n"
    "  --replace       既にある変換先を置き換えます (--each と共に使います。SOURCE\n"
    "                  TARGET のときと同じく、変換の間は写しを残します)\n"
    "  --whole-cards   終わりのカードが切れている SOURCE (写すときに切れたもの) を、\n"
    "                  断らずにその部分を除いて変換します\n"
    "  --check SOURCE  メモリ上で変換するだけで何も書かず、変換できないカードと項目を\n"
    "                  すべて示します\n"
    "  --dump FILE     Ver3 のファイルのカード、Ver4 のファイルのレコードをすべて標準\n"
    "                  出力に書きます。文字列は Shift-JIS から UTF-8 にします。版は中身\n"
    "                  から見分けます。ファイルは何も書きません\n"
    "  --format F      出力の形 (--dump と共に使います): jsonl (JSON Lines、1 行に一つ。\n"
    "                  既定) か csv (見出しの行あり、BOM 付き UTF-8。=A1 や -2+3 のように\n"
    "                  表計算ソフトが数式とみなす文字列は、文字列として見えるよう先頭に '\n"
    "                  を付けます)\n"
    "  -h, --help      この説明を示します\n"
    "  --version       版とライセンスを示します\n"};
// The synopsis ends with a line break of its own, so "Try" starts a new line without one in the
// pattern. It has to come in as a value: its square brackets would be read as sections if it were
// part of a pattern.
constexpr Words usage_error_words{"{why}\n\n{synopsis}Try 'kqv3to4-convert --help' for more.\n",
                                  "{why}\n\n{synopsis}詳しくは「kqv3to4-convert --help」で"
                                  "見られます。\n"};
// A list of values: "a, b or c"; "a、b、c".
constexpr Words list_separator{", ", "、"};
// Differs from list_separator in English alone. Japanese uses the same mark throughout, and its
// sentences say "any of" after the list instead.
constexpr Words list_last_separator{" or ", "、"};

// Joins the values with the last pair set apart. The two values jsonl and csv give "jsonl or csv"
// in English; a single value stands alone, and an empty list gives an empty text.
std::string listed(const std::vector<std::string>& values, Language language) {
    std::string list;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The separator is put before each value but the first, and the index tells whether that
        // value is the last. With two values the only separator is thus already the closing one.
        if (i > 0)
            list += (i + 1 == values.size() ? list_last_separator : list_separator).in(language);
        list += values[i];
    }
    return list;
}

}  // namespace

// The complete answer to a command line that cannot be taken: what is wrong, the synopsis, and
// where to read more.
std::string usage_error_text(const UsageFailure& failure, Language language) {
    // All facts are passed whatever the slip, and the row's pattern picks those it names. Facts
    // that do not apply are empty and go unused, so a new slip needs no change here as long as
    // these four names are enough.
    const std::string why =
        filled(usage_catalogue[static_cast<std::size_t>(failure.slip)].words, language,
               {{"option", failure.option},
                {"other_option", failure.other_option},
                {"value", failure.value},
                {"choices", listed(failure.choices, language)}});
    return filled(usage_error_words, language,
                  {{"why", why}, {"synopsis", usage_synopsis(language)}});
}

// Returned without going through fill_template, as the text has no placeholders. It does not
// include the synopsis, which the help shows ahead of it.
std::string batch_tool_description(Language language) {
    return std::string(batch_tool_description_words.in(language));
}

// Must not be used as a pattern for fill_template, which would take "[--whole-cards]" for a
// section and drop its brackets. usage_error_text therefore inserts the result as a value.
std::string usage_synopsis(Language language) {
    return std::string(usage_synopsis_words.in(language));
}

}  // namespace kqv
