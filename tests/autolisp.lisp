;;; The few AutoLISP functions that lisp/vt-load.lsp uses, over Common Lisp,
;;; in a package of their own, so that a real Lisp reader loads the file.
;;;   sbcl --script tests/autolisp.lisp LOADER FILE...
;;; prints, for each FILE, the rows vt-load gives, one a line, each item as
;;; its kind (real, integer, string, symbol) and its value; "nil" when it
;;; gives nil; then "end".
(defpackage :autolisp
  (:use :common-lisp)
  (:shadow #:defun #:open #:close #:read-line #:read #:= #:/=))
;; The reader below keeps to its own rules: no Common Lisp reading reaches
;; a row.
(in-package :autolisp)

;; (defun name (args / locals) body): the locals start as nil.
(defmacro defun (name params &body body)
  (let* ((slash (position '/ params))
         (args (subseq params 0 slash))
         (locals (and slash (subseq params (1+ slash)))))
    `(progn (cl:defun ,name ,args (let ,locals ,@body)) ',name)))

(defmacro while (test &body body)
  `(loop while ,test do (progn ,@body)))

;; Only reading is used: a file that cannot be opened gives nil.
(cl:defun open (name mode)
  (assert (string= mode "r"))
  (cl:open name :direction :input :if-does-not-exist nil :external-format :latin-1))

(cl:defun close (f) (cl:close f) nil)

;; The line without its LF, nil at the end. A CR before the LF stays, as on
;; a host that does not translate line ends: the loader must bear it.
(cl:defun read-line (f) (cl:read-line f nil nil))

;; READ as AutoLISP's reader takes a data row, not as Common Lisp's: a
;; number needs a digit before its dot (".5" stops the reader: a misplaced
;; dot), "1." is a real, an integer beyond 32 bits becomes a real, a comma
;; is no separator (it is part of the item it stands in), words become
;; upper-cased symbols, ";" starts a comment to the end of the text, and an
;; unbalanced "(" or a string without its closing quote stops the reader.
;; Reals are doubles. Only the first expression of the text is read.
(define-condition reader-stop (error) ((why :initarg :why :reader why))
  (:report (lambda (c s) (format s "AutoLISP reader: ~A" (why c)))))

(cl:defun stop (why) (error 'reader-stop :why why))

(cl:defun delimiter-p (c)
  (member c '(#\Space #\Tab #\Return #\Newline #\( #\) #\" #\; #\')))

(cl:defun digits-p (text &optional (start 0) (end (length text)))
  (and (< start end) (every #'digit-char-p (subseq text start end))))

(cl:defun sign-end (text)
  (if (and (plusp (length text)) (find (char text 0) "+-")) 1 0))

;; The number a token is, as AutoLISP reads it, or nil for a symbol.
(cl:defun token-number (text)
  (let* ((from (sign-end text))
         (e (position-if (lambda (c) (char-equal c #\e)) text :start from))
         (dot (position #\. text :start from))
         (mantissa-end (or e (length text))))
    (cond
      ((and dot (= dot from)) (stop "misplaced dot on input"))
      ((digits-p text from (length text))
       (let ((n (parse-integer text)))
         (if (<= (- (expt 2 31)) n (1- (expt 2 31))) n (coerce n 'double-float))))
      ((and (or dot e)
            (digits-p text from (or dot mantissa-end))
            (or (null dot) (= (1+ dot) mantissa-end) (digits-p text (1+ dot) mantissa-end))
            (or (null e) (digits-p text (+ e 1 (sign-end (subseq text (1+ e)))))))
       (let ((*read-default-float-format* 'double-float))
         (handler-case
             (cl:read-from-string
              (format nil "~A.~Ad~A" (subseq text 0 (or dot mantissa-end))
                      (if (and dot (< (1+ dot) mantissa-end)) (subseq text (1+ dot) mantissa-end) "0")
                      (if e (subseq text (1+ e)) "0")))
           (error () (stop "real out of range")))))
      (t nil))))

(cl:defun read-item (s)
  (loop
    (let ((c (peek-char nil s nil nil)))
      (cond ((null c) (return :end))
            ((member c '(#\Space #\Tab #\Return #\Newline)) (read-char s))
            ((char= c #\;) (loop for d = (read-char s nil nil) until (or (null d) (char= d #\Newline))))
            ((char= c #\() (read-char s) (return (read-list s)))
            ((char= c #\)) (read-char s) (return :close))
            ((char= c #\') (read-char s)
             (let ((x (read-item s)))
               (when (member x '(:end :close)) (stop "misplaced quote"))
               (return (list 'quote x))))
            ((char= c #\") (read-char s) (return (read-string-item s)))
            (t (return (read-token s)))))))

(cl:defun read-list (s)
  (let ((items '()))
    (loop
      (let ((x (read-item s)))
        (cond ((eq x :end) (stop "malformed list on input"))
              ((eq x :close) (return (nreverse items)))
              (t (push x items)))))))

(cl:defun read-string-item (s)
  (with-output-to-string (out)
    (loop
      (let ((c (read-char s nil nil)))
        (cond ((null c) (stop "malformed string on input"))
              ((char= c #\") (return))
              ((char= c #\\) (let ((d (read-char s nil nil)))
                                (unless d (stop "malformed string on input"))
                                (write-char d out)))
              (t (write-char c out)))))))

(cl:defun read-token (s)
  (let ((text (with-output-to-string (out)
                (loop for c = (peek-char nil s nil nil)
                      while (and c (not (delimiter-p c)))
                      do (write-char (read-char s) out)))))
    (when (string= text ".") (stop "misplaced dot on input"))
    (or (token-number text) (intern (string-upcase text) :autolisp))))

(cl:defun read (text)
  (with-input-from-string (s text)
    (let ((x (read-item s)))
      (cond ((eq x :end) nil)
            ((eq x :close) (stop "extra right paren on input"))
            (t x)))))

;; An error object in place of the value, as AutoLISP's catch gives one.
(defstruct catch-all-error condition)

(cl:defun vl-catch-all-apply (fn args)
  (handler-case (apply fn args)
    (error (c) (make-catch-all-error :condition c))))

(cl:defun vl-catch-all-error-p (x) (catch-all-error-p x))

(cl:defun = (a b) (if (stringp a) (and (stringp b) (string= a b)) (cl:= a b)))
(cl:defun /= (a b) (not (= a b)))

;; 1-based, to the end or for LENGTH characters, cut at the end of TEXT.
(cl:defun substr (text start &optional length)
  (let* ((from (min (1- start) (length text)))
         (to (if length (min (length text) (+ from length)) (length text))))
    (subseq text from to)))

(cl:defun item (x)
  (let ((*read-default-float-format* 'double-float))
    (format nil "~A:~A"
            (cond ((floatp x) "real") ((integerp x) "integer") ((stringp x) "string")
                  ((symbolp x) "symbol") (t "other"))
            (if (and (symbolp x) x) (symbol-name x) (prin1-to-string x)))))

(let ((args (rest sb-ext:*posix-argv*)))
  (cl:load (first args))
  (dolist (file (rest args))
    (let ((rows (funcall 'vt-load file)))
      (if (null rows)
          (format t "nil~%")
          (dolist (row rows)
            (format t "~{~A~^ ~}~%" (mapcar #'item row))))
      (format t "end~%"))))
