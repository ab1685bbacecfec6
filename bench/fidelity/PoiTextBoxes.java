import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.*;

// Prints every text box of every sheet as Apache POI reads it: file, sheet, text.
public class PoiTextBoxes {
    public static void main(String[] args) throws Exception {
        for (String path : args) {
            try (HSSFWorkbook book = new HSSFWorkbook(new FileInputStream(path))) {
                for (int i = 0; i < book.getNumberOfSheets(); ++i) {
                    HSSFPatriarch patriarch = book.getSheetAt(i).getDrawingPatriarch();
                    if (patriarch == null) continue;
                    print(path, i, patriarch.getChildren());
                }
            }
        }
    }

    // Text boxes in a group (a turned text stands in one) are its children.
    static void print(String path, int sheet, java.util.List<HSSFShape> shapes) {
        for (HSSFShape shape : shapes) {
            if (shape instanceof HSSFShapeGroup) {
                print(path, sheet, ((HSSFShapeGroup) shape).getChildren());
            } else if (shape instanceof HSSFTextbox) {
                HSSFRichTextString s = ((HSSFTextbox) shape).getString();
                System.out.println(path + "\t" + sheet + "\t"
                    + (s == null ? "<none>" : s.getString().replace("\n", "\\n")));
            }
        }
    }
}
