;;; The few AutoLISP functions that lisp/vt-load.lsp uses, over Common Lisp,
;;; in a package of their own, so that a real Lisp reader loads the file.
;;;   sbcl --script tests/autolisp.lisp LOADER FILE...
;;; prints, for each FILE, the rows vt-load gives, one a line, each item as
;;; its kind (real, integer, string, symbol) and its value; "nil" when it
;;; gives nil; then "end".
(defpackage :autolisp
  (:use :common-lisp)
  (:shadow #:defun #:open #:close #:read-line #:read #:= #:/=))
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

;; AutoLISP reads reals as doubles.
(cl:defun read (text)
  (let ((*read-default-float-format* 'double-float))
    (cl:read-from-string text nil nil)))

(cl:defun = (a b) (if (stringp a) (and (stringp b) (string= a b)) (cl:= a b)))
(cl:defun /= (a b) (not (= a b)))

;; 1-based, to the end or for LENGTH characters, cut at the end of TEXT.
(cl:defun substr (text start &optional length)
  (let* ((from (min (1- start) (length text)))
         (to (if length (min (length text) (+ from length)) (length text))))
    (subseq text from to)))

(cl:defun item (x)
  (let ((*read-default-float-format* 'double-float))
    (format nil "~A:~S"
            (cond ((floatp x) "real") ((integerp x) "integer") ((stringp x) "string")
                  ((symbolp x) "symbol") (t "other"))
            x)))

(let ((args (rest sb-ext:*posix-argv*)))
  (cl:load (first args))
  (dolist (file (rest args))
    (let ((rows (funcall 'vt-load file)))
      (if (null rows)
          (format t "nil~%")
          (dolist (row rows)
            (format t "~{~A~^ ~}~%" (mapcar #'item row))))
      (format t "end~%"))))
